// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/media_play/media_focus.h"

#include <utility>

MediaFocus &MediaFocus::shared()
{
    static MediaFocus focus;
    return focus;
}

void MediaFocus::claim(const void *owner, Pause pause)
{
    if (!owner)
        return;
    if (owner == _owner) {
        _pause = std::move(pause);
        return;
    }
    // The new owner is in place before the old one pauses, so a claim made from inside that
    // pause sees it.
    Pause previous = std::exchange(_pause, std::move(pause));
    _owner = owner;
    if (!previous)
        return;
    try {
        previous();
    } catch (...) {
        // A player that cannot pause must not keep the next one silent.
    }
}

void MediaFocus::release(const void *owner)
{
    if (!owner || owner != _owner)
        return;
    _owner = nullptr;
    _pause = {};
}
