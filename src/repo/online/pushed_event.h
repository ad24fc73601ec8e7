// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"

#include <QString>

#include <cstdint>

// The kinds of change the server pushes, in the order they are tested.
enum class PushedEventType {
    messageNew,
    messageEdited,
    messageDeleted,
    messagePinned,
    messageReactions,
    receipt,
    chatCreated,
    chatUpdated,
    memberRemoved,
    userUpdated,
    deviceRevoked,
    deviceKeysChanged,
    deviceAdded,
    unknown, // applied as nothing; its cursor is still stored
};

PushedEventType pushedEventType(const QString &name);

// One event object {"id", "type", "payload"}, read strictly: a member of another kind throws
// JsonTypeError before anything is applied.
struct PushedEvent
{
    int64_t id = 0;
    QString typeName;
    PushedEventType type = PushedEventType::unknown;
    Json payload;

    static PushedEvent read(const Json &event);
};
