// SPDX-License-Identifier: GPL-3.0-or-later
#include "repo/online/e2e_payload.h"

#include "core/errors.h"
#include "core/json.h"

namespace {

// Keeps absent and empty apart: nullopt becomes null, while an empty string stays "".
Json textOrNull(const std::optional<QString> &value)
{
    return value ? json::fromQString(*value) : Json(nullptr);
}

} // namespace

QByteArray writeE2ePayload(const E2ePayload &payload)
{
    Json att = Json::array();
    for (const Attachment &a : payload.attachments) {
        Json entry = Json::object();
        // The id sent is the server file id, as the local attachment id means nothing to the
        // receiver.
        entry["id"] = textOrNull(a.remoteId);
        entry["name"] = json::fromQString(a.name);
        entry["mime"] = json::fromQString(a.mime);
        entry["size"] = a.size;
        entry["key"] = textOrNull(a.encKey);
        entry["nonce"] = textOrNull(a.encNonce);
        att.push_back(std::move(entry));
    }
    Json object = Json::object();
    object["v"] = 1;
    object["text"] = textOrNull(payload.text);
    object["reply_to"] = textOrNull(payload.replyTo);
    object["fwd"] = textOrNull(payload.fwd);
    object["att"] = std::move(att);
    return json::dump(object);
}

E2ePayload readE2ePayload(const QByteArray &bytes)
{
    const Json object = json::parse(bytes);
    if (!object.is_object())
        throw FormatError(QStringLiteral("bad_payload"));
    E2ePayload payload;
    payload.text = json::optString(object, "text");
    payload.replyTo = json::optString(object, "reply_to");
    payload.fwd = json::optString(object, "fwd");
    const Json &att = json::member(object, "att");
    // Null has to be caught before the array check, which would reject it; the payload then simply
    // has no attachments.
    if (att.is_null())
        return payload;
    if (!att.is_array())
        throw JsonTypeError(QStringLiteral("att"));
    for (const Json &entry : att) {
        Attachment a;
        // The id, name, mime and size are required, so one malformed entry throws and the whole
        // payload is refused, text included. The key and nonce may be missing.
        a.id = json::reqString(entry, "id");
        // Both ids get the same value here; MessageIngest compares remoteId to recognise
        // attachments it has already stored.
        a.remoteId = a.id;
        a.name = json::reqString(entry, "name");
        a.mime = json::reqString(entry, "mime");
        a.size = json::reqInt(entry, "size");
        a.encKey = json::optString(entry, "key");
        a.encNonce = json::optString(entry, "nonce");
        payload.attachments << a;
    }
    return payload;
}
