// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <mutex>

namespace media {

// Carries work from GStreamer's threads to the thread of one context object by a queued call.
// The owner closes it before the context goes: from then on posts are dropped, and Qt drops the
// calls already queued for a deleted context. GLib's main context is never involved (Qt runs it
// on Linux only).
class UiMailbox
{
public:
    explicit UiMailbox(QObject *context) : _context(context) { }
    UiMailbox(const UiMailbox &) = delete;
    UiMailbox &operator=(const UiMailbox &) = delete;

    // Any thread.
    void post(std::function<void()> work)
    {
        const std::lock_guard lock(_mutex);
        if (_context)
            QMetaObject::invokeMethod(_context.data(), std::move(work), Qt::QueuedConnection);
    }

    // The context's thread, before the context is destroyed.
    void close()
    {
        const std::lock_guard lock(_mutex);
        _context.clear();
    }

private:
    std::mutex _mutex;
    QPointer<QObject> _context;
};

} // namespace media
