// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// What travels inside every envelope of an end-to-end encrypted message: the text, the links
// and the attachments with their file keys. The server sees none of it.
struct E2ePayload
{
    std::optional<QString> text;
    std::optional<QString> replyTo;
    std::optional<QString> fwd; // the user id of the forwarded content's first sender
    // Written from remoteId (the server file id), name, mime, size, encKey and encNonce;
    // read back with id and remoteId both set to the server file id.
    QList<Attachment> attachments;
};

// UTF-8 JSON {"v": 1, "text", "reply_to", "fwd", "att"}, always all five keys in this order,
// absent values as null.
QByteArray writeE2ePayload(const E2ePayload &payload);

// The reader ignores "v". Absent or null members stay empty. FormatError("bad_json") for bytes
// that are no JSON, FormatError("bad_payload") for JSON that is no object; a member of the wrong
// kind throws JsonTypeError.
E2ePayload readE2ePayload(const QByteArray &bytes);
