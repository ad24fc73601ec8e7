// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"

#include <QString>

// An incoming call frame as the call manager reads it: texts are "" when missing, null or of
// another type; "self" is true only for the JSON true; "data" is {} unless an object.
struct IncomingCallFrame
{
    QString op;
    QString callId;
    QString from;
    QString fromDevice;
    bool self = false;
    Json data = Json::object();

    static IncomingCallFrame read(const Json &frame);
};

namespace call_frames {

// A reply that needs no call of its own ("ringing", "busy"): addressed back to the offer's
// sender device.
Json replyTo(const IncomingCallFrame &offer, const char *op);

// A text member of a frame's data; "" when missing or not a text.
QString dataText(const Json &data, const char *key);

} // namespace call_frames
