// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <variant>

// The frames the server pushes over the websocket, read strictly.
namespace realtime_frame {

struct Event
{
    Json event;
};
struct Synced
{
};
struct Typing
{
    QString chatId;
    QString userId;
};
struct Presence
{
    QString userId;
    bool online = false;
    std::optional<QDateTime> lastSeen;
};
struct Call
{
    Json frame;
};

using Incoming = std::variant<Event, Synced, Typing, Presence, Call>;

// None for text that is no JSON object, a type we do not handle, or a missing or mistyped key.
std::optional<Incoming> parse(const QString &text);
// The frame as sent: a copy with "type" set to "call", in its place or added last.
Json outgoingCall(const Json &frame);

} // namespace realtime_frame
