// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"

#include <QMetaType>
#include <QObject>

// The incoming call frames of one account, each the whole frame object as the websocket
// delivered it. Listeners subscribe with a queued connection (core/event_subscription.h);
// after close() frames are dropped.
class CallFrameStream : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    void emitFrame(const Json &frame)
    {
        if (!_closed)
            Q_EMIT received(frame);
    }
    void close() { _closed = true; }
    bool isClosed() const { return _closed; }

Q_SIGNALS:
    void received(const Json &frame);

private:
    bool _closed = false;
};

Q_DECLARE_METATYPE(Json)
