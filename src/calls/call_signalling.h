// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"
#include "data/models.h"
#include "repo/online/call_frame_stream.h" // Json as a queued signal argument

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>

#include <optional>

// Where a call's frames come from and go to: one account's realtime socket in the program, a
// fake (or another manager) in tests.
class CallSignalling : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Adds "type": "call" last and sends; false when the socket is down (the frame is lost).
    virtual bool sendCall(const Json &frame) = 0;
    // The ICE servers as the server lists them; empty on any failure.
    virtual QCoro::Task<QList<Json>> iceServers() = 0;
    // A synchronous store read: a frame handler must not suspend before its call is current.
    virtual std::optional<UserProfile> getUser(const QString &userId) = 0;

Q_SIGNALS:
    // Each incoming call frame, whole.
    void received(const Json &frame);
    // No more frames will come (the account went away).
    void closed();
};
