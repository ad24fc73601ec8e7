// SPDX-License-Identifier: GPL-3.0-or-later
#include "calls/call_frames.h"

namespace {

// Reads call frames, which come from outside and may hold anything, without throwing. A frame that
// is no object, a missing key or a value of another type reads as an empty text, and read() fills
// a whole frame that way, so the call manager can test its fields directly. The way back is
// replyTo, which swaps the offer's sender into the recipient fields.
QString textMember(const Json &object, const char *key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

IncomingCallFrame IncomingCallFrame::read(const Json &frame)
{
    IncomingCallFrame in;
    in.op = textMember(frame, "op");
    in.callId = textMember(frame, "call_id");
    in.from = textMember(frame, "from");
    in.fromDevice = textMember(frame, "from_device");
    in.self = json::isExactlyTrue(frame, "self");
    // Anything but an object leaves the {} default in place, so later lookups in data need no type
    // check of their own.
    const Json &data = json::member(frame, "data");
    if (data.is_object())
        in.data = data;
    return in;
}

namespace call_frames {

Json replyTo(const IncomingCallFrame &offer, const char *op)
{
    Json out = Json::object();
    out["op"] = op;
    out["call_id"] = json::fromQString(offer.callId);
    out["to"] = json::fromQString(offer.from);
    out["to_device"] = json::fromQString(offer.fromDevice);
    return out;
}

QString dataText(const Json &data, const char *key)
{
    return textMember(data, key);
}

} // namespace call_frames
