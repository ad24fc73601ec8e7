// SPDX-License-Identifier: GPL-3.0-or-later
// The decrypted payload of a peer's message: refused with a format or type error, or read into
// a payload that writes back to bytes which read to the same payload.
#include "fuzz_support.h"

#include "core/errors.h"
#include "repo/online/e2e_payload.h"

namespace {

bool sameAttachments(const QList<Attachment> &a, const QList<Attachment> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].id != b[i].id || a[i].remoteId != b[i].remoteId || a[i].name != b[i].name || a[i].mime != b[i].mime
            || a[i].size != b[i].size || a[i].encKey != b[i].encKey || a[i].encNonce != b[i].encNonce)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    E2ePayload payload;
    try {
        payload = readE2ePayload(fuzz::bytes(data, size));
    } catch (const FormatError &) {
        return 0;
    } catch (const JsonTypeError &) {
        return 0;
    }
    const E2ePayload again = readE2ePayload(writeE2ePayload(payload));
    fuzz::check(again.text == payload.text && again.replyTo == payload.replyTo && again.fwd == payload.fwd,
                "texts change on the way back");
    fuzz::check(sameAttachments(again.attachments, payload.attachments), "attachments change on the way back");
    return 0;
}
