// SPDX-License-Identifier: GPL-3.0-or-later
// Websocket text frames from the server: any text is either one of the known frames or dropped,
// and a call frame goes back out as a call.
#include "fuzz_support.h"

#include "repo/online/realtime_frame.h"

#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<realtime_frame::Incoming> frame = realtime_frame::parse(text);
    if (!frame)
        return 0;
    if (const auto *call = std::get_if<realtime_frame::Call>(&*frame)) {
        const Json out = realtime_frame::outgoingCall(call->frame);
        fuzz::check(out.is_object() && out["type"] == "call", "an outgoing call frame without its type");
        fuzz::check(out.size() == call->frame.size(), "an outgoing call frame gained or lost members");
    }
    if (const auto *event = std::get_if<realtime_frame::Event>(&*frame))
        fuzz::check(event->event.is_object(), "an event that is no object");
    return 0;
}
