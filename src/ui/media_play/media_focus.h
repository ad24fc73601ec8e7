// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

// Only one medium plays at a time. A player claims the focus right before it starts or resumes;
// the owner before it is paused through the callback it gave. Pausing keeps the focus: only
// the owner's end (release) clears it.
class MediaFocus
{
public:
    using Pause = std::function<void()>;

    // The one focus of the program's players.
    static MediaFocus &shared();

    // The same owner only replaces its callback. Another owner becomes the owner first, then the
    // previous owner's callback runs; whatever it throws is ignored, so the new owner still plays.
    void claim(const void *owner, Pause pause);
    // Clears the focus when owner holds it; anyone else's release changes nothing.
    void release(const void *owner);

    const void *owner() const { return _owner; }
    bool holds(const void *owner) const { return owner && _owner == owner; }

private:
    const void *_owner = nullptr;
    Pause _pause;
};
