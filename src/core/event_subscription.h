// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMetaObject>
#include <QObject>

#include <utility>

// The one way to listen to another object's events. The connection is always queued, so a
// handler runs after the emitting call has returned, in emission order, and only for events
// emitted after it subscribed; a direct (or automatic, on one thread) connection would run it
// inside the emitter. An event already posted is still delivered after a disconnect, so tear
// down by deleting the context object, which drops what is posted to it; never from inside
// one of its own handlers (use a guard flag there).
template<typename Sender, typename Signal, typename Context, typename Handler>
QMetaObject::Connection subscribe(const Sender *sender, Signal signal, const Context *context, Handler &&handler)
{
    Q_ASSERT(sender);
    Q_ASSERT(context);
    return QObject::connect(sender, signal, context, std::forward<Handler>(handler), Qt::QueuedConnection);
}
