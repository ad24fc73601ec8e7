// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"

#include <QVariant>
#include <QVariantMap>

// The records of the conversation screen as QML sees them: plain maps whose keys are the
// field names of the records (camelCase), so views read `message.text` or `sender.displayName`.
// Absent optionals are undefined (an invalid QVariant); times are QDateTime (a JS Date in QML).
// Attachments also carry the derived kinds isImage, isVideo, isVoiceNote and isVideoNote.
namespace message_values {

QVariantMap fromAttachment(const Attachment &attachment);
QVariantMap fromReaction(const Reaction &reaction);
QVariantMap fromMessage(const Message &message);
QVariantMap fromUser(const UserProfile &user);
QVariantMap fromLinkPreview(const LinkPreview &preview);
// "pending", "sent", "delivered", "read", "failed".
QString statusName(MessageStatus status);

// The way back for what QML hands to C++ (an attachment to open or fetch). Keys that are missing
// or of the wrong type give the field's default.
Attachment toAttachment(const QVariantMap &map);

} // namespace message_values
