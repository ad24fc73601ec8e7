// SPDX-License-Identifier: GPL-3.0-or-later
#include "message_values.h"

namespace message_values {

namespace {

// Converts the conversation's records into maps for QML, and attachment maps back into records.
// Going out, absent optionals become invalid variants through optional(); coming back,
// optionalText() turns those into empty optionals, so an absent path does not return as an empty
// string. fromMessage nests the maps of its attachments and reactions. The key strings are the
// contract: fromAttachment and toAttachment must spell them alike.
template<typename T>
QVariant optional(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

std::optional<QString> optionalText(const QVariantMap &map, const char *key)
{
    // A missing key yields an invalid variant, so it fails the type check below just like a value
    // of the wrong type.
    const QVariant value = map.value(QLatin1String(key));
    // Checks the exact type instead of converting: a number 5 gives no value, not "5".
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

QString text(const QVariantMap &map, const char *key)
{
    return optionalText(map, key).value_or(QString());
}

} // namespace

QVariantMap fromAttachment(const Attachment &a)
{
    // The four is... entries are computed from the record here; toAttachment does not read them
    // back, as they follow from the other fields.
    return {
        {QStringLiteral("id"), a.id},
        {QStringLiteral("messageId"), a.messageId},
        {QStringLiteral("name"), a.name},
        {QStringLiteral("mime"), a.mime},
        {QStringLiteral("size"), qint64(a.size)},
        {QStringLiteral("localPath"), optional(a.localPath)},
        {QStringLiteral("remoteId"), optional(a.remoteId)},
        {QStringLiteral("encKey"), optional(a.encKey)},
        {QStringLiteral("encNonce"), optional(a.encNonce)},
        {QStringLiteral("isImage"), a.isImage()},
        {QStringLiteral("isVideo"), a.isVideo()},
        {QStringLiteral("isVoiceNote"), a.isVoiceNote()},
        {QStringLiteral("isVideoNote"), a.isVideoNote()},
    };
}

QVariantMap fromReaction(const Reaction &r)
{
    return {{QStringLiteral("userId"), r.userId}, {QStringLiteral("emoji"), r.emoji}};
}

QString statusName(MessageStatus status)
{
    // Without a default case, compilers can warn when a new status is not handled here.
    switch (status) {
    case MessageStatus::pending: return QStringLiteral("pending");
    case MessageStatus::sent: return QStringLiteral("sent");
    case MessageStatus::delivered: return QStringLiteral("delivered");
    case MessageStatus::read: return QStringLiteral("read");
    case MessageStatus::failed: return QStringLiteral("failed");
    }
    // Reached only by a value outside the enumerators, which then reads as "sent".
    return QStringLiteral("sent");
}

QVariantMap fromMessage(const Message &m)
{
    // The lists are built as variants first, since the map can hold them only in that form. A
    // message without attachments or reactions gets empty lists, not undefined, so a view can read
    // their length.
    QVariantList attachments;
    attachments.reserve(m.attachments.size());
    for (const Attachment &a : m.attachments)
        attachments.append(fromAttachment(a));
    QVariantList reactions;
    reactions.reserve(m.reactions.size());
    for (const Reaction &r : m.reactions)
        reactions.append(fromReaction(r));
    // A snapshot: later changes to the record do not reach a map already handed out, and that
    // includes the computed preview. The status goes out by name, so views do not depend on the
    // enum's numbers. A missing text is undefined, while an empty one stays "".
    return {
        {QStringLiteral("id"), m.id},
        {QStringLiteral("chatId"), m.chatId},
        {QStringLiteral("seq"), qint64(m.seq)},
        {QStringLiteral("senderId"), m.senderId},
        {QStringLiteral("kind"), m.kind},
        {QStringLiteral("text"), optional(m.text)},
        {QStringLiteral("replyToId"), optional(m.replyToId)},
        {QStringLiteral("forwardedFromId"), optional(m.forwardedFromId)},
        {QStringLiteral("createdAt"), m.createdAt},
        {QStringLiteral("editedAt"), optional(m.editedAt)},
        {QStringLiteral("deleted"), m.deleted},
        {QStringLiteral("pinned"), m.pinned},
        {QStringLiteral("status"), statusName(m.status)},
        {QStringLiteral("encrypted"), m.encrypted},
        {QStringLiteral("decryptFailed"), m.decryptFailed},
        {QStringLiteral("attachments"), attachments},
        {QStringLiteral("reactions"), reactions},
        {QStringLiteral("preview"), m.preview()},
    };
}

QVariantMap fromUser(const UserProfile &u)
{
    // The initials are computed now, so a changed name needs a new map.
    return {
        {QStringLiteral("id"), u.id},
        {QStringLiteral("username"), u.username},
        {QStringLiteral("displayName"), u.displayName},
        {QStringLiteral("bio"), u.bio},
        {QStringLiteral("avatarPath"), optional(u.avatarPath)},
        {QStringLiteral("emojiStatus"), u.emojiStatus},
        {QStringLiteral("initials"), u.initials()},
    };
}

QVariantMap fromLinkPreview(const LinkPreview &p)
{
    return {
        {QStringLiteral("url"), p.url},
        {QStringLiteral("siteName"), p.siteName},
        {QStringLiteral("title"), p.title},
        {QStringLiteral("description"), p.description},
        {QStringLiteral("image"), optional(p.image)},
    };
}

Attachment toAttachment(const QVariantMap &map)
{
    // Designated initializers must follow the order in which Attachment declares its fields.
    // Unlike the strings, size is converted: a JS number that arrives as the double 1024.0 becomes
    // 1024, and a missing one becomes 0.
    return Attachment{
        .id = text(map, "id"),
        .messageId = text(map, "messageId"),
        .name = text(map, "name"),
        .mime = text(map, "mime"),
        .size = map.value(QStringLiteral("size")).toLongLong(),
        .localPath = optionalText(map, "localPath"),
        .remoteId = optionalText(map, "remoteId"),
        .encKey = optionalText(map, "encKey"),
        .encNonce = optionalText(map, "encNonce"),
    };
}

} // namespace message_values
