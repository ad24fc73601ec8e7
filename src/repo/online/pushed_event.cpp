// SPDX-License-Identifier: GPL-3.0-or-later
#include "repo/online/pushed_event.h"

#include <iterator>

namespace {

// Turns one pushed event object into a typed PushedEvent. The read method takes the id, type name
// and payload with the strict JSON readers, then pushedEventType looks the name up in a constant
// table.
struct Named
{
    const char16_t *name;
    PushedEventType type;
};

constexpr Named kTypes[] = {
    {u"message.new", PushedEventType::messageNew},
    {u"message.edited", PushedEventType::messageEdited},
    {u"message.deleted", PushedEventType::messageDeleted},
    {u"message.pinned", PushedEventType::messagePinned},
    {u"message.reactions", PushedEventType::messageReactions},
    {u"receipt", PushedEventType::receipt},
    {u"chat.created", PushedEventType::chatCreated},
    {u"chat.updated", PushedEventType::chatUpdated},
    {u"member.removed", PushedEventType::memberRemoved},
    {u"user.updated", PushedEventType::userUpdated},
    {u"device.revoked", PushedEventType::deviceRevoked},
    {u"device.keys_changed", PushedEventType::deviceKeysChanged},
    {u"device.added", PushedEventType::deviceAdded},
};

} // namespace

PushedEventType pushedEventType(const QString &name)
{
    // The comparison is exact and case-sensitive, so "Receipt" does not match "receipt".
    for (const Named &entry : kTypes) {
        if (name == QStringView(entry.name))
            return entry.type;
    }
    // A name outside the table is no error: the caller gets the event with its typeName intact and
    // the type unknown.
    return PushedEventType::unknown;
}

PushedEvent PushedEvent::read(const Json &event)
{
    PushedEvent result;
    result.id = json::reqInt(event, "id");
    result.typeName = json::reqString(event, "type");
    // The payload must be an object even when the type is unknown.
    result.payload = json::reqObject(event, "payload");
    result.type = pushedEventType(result.typeName);
    return result;
}
