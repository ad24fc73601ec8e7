// SPDX-License-Identifier: GPL-3.0-or-later
#include "repo/online/realtime_frame.h"

#include "core/errors.h"
#include "core/time.h"

namespace realtime_frame {

// Translates websocket frames in both directions. Incoming text is parsed and its "type" picks the
// variant to fill, while bad JSON and errors from the strict readers end as an empty result
// instead of an exception. Outgoing call frames are copied and stamped with their type.
std::optional<Incoming> parse(const QString &text)
{
    Json frame;
    try {
        frame = json::parse(text.toUtf8());
    } catch (const FormatError &) {
        return std::nullopt;
    }
    if (!frame.is_object())
        return std::nullopt;
    try {
        const QString type = json::reqString(frame, "type");
        if (type == QLatin1String("event"))
            return Event{json::reqObject(frame, "event")};
        if (type == QLatin1String("synced"))
            return Synced{};
        if (type == QLatin1String("typing"))
            return Typing{json::reqString(frame, "chat_id"), json::reqString(frame, "user_id")};
        // The whole frame is passed on with its other keys unchecked.
        if (type == QLatin1String("call"))
            return Call{frame};
        if (type == QLatin1String("presence")) {
            Presence presence{json::reqString(frame, "user_id"), json::isExactlyTrue(frame, "online"), std::nullopt};
            const Json &seen = json::member(frame, "last_seen");
            // A last_seen that is missing or no string leaves lastSeen empty and does not cost the
            // frame.
            if (seen.is_string())
                presence.lastSeen = timeutil::parseIso(json::toQString(seen));
            return presence;
        }
    } catch (const JsonTypeError &) {
    }
    return std::nullopt;
}

Json outgoingCall(const Json &frame)
{
    // Anything but an object is replaced by an empty one, which gives just {"type": "call"}.
    Json copy = frame.is_object() ? frame : Json::object();
    copy["type"] = "call";
    return copy;
}

} // namespace realtime_frame
