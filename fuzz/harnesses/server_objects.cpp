// SPDX-License-Identifier: GPL-3.0-or-later
// A server's answer body as the API client decodes it, then every strict reader of the server's
// objects over it and over the objects and lists one level down: each one reads or refuses
// with a format or type error, whatever the answer holds.
#include "fuzz_support.h"

#include "core/errors.h"
#include "repo/online/api_client.h"
#include "repo/online/pushed_event.h"
#include "repo/online/remote_objects.h"
#include "repo/online/tokens.h"

namespace {

template<typename Read>
void attempt(Read read)
{
    try {
        read();
    } catch (const FormatError &) {
    } catch (const JsonTypeError &) {
    }
}

void readAll(const Json &value)
{
    attempt([&] { readRemoteUser(value); });
    attempt([&] { remoteAvatarId(value); });
    attempt([&] { readRemoteChat(value); });
    attempt([&] { readRemoteMessage(value); });
    attempt([&] { readRemoteReactions(value); });
    attempt([&] { readUploadLimit(value); });
    attempt([&] { PushedEvent::read(value); });
    attempt([&] { Tokens::fromJson(value); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = fuzz::bytes(data, size);
    const ApiException error = ApiClient::errorFromAnswer(400, body);
    fuzz::check(!error.code().isEmpty(), "an error answer without a code");
    Json answer;
    try {
        answer = ApiClient::decodeAnswer(body);
    } catch (const FormatError &) {
        return 0;
    }
    fuzz::check(answer.is_object(), "a decoded answer that is no object");
    readAll(answer);
    for (const Json &member : answer) {
        readAll(member);
        if (member.is_array()) {
            for (const Json &item : member)
                readAll(item);
        }
    }
    return 0;
}
