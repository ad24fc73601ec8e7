// SPDX-License-Identifier: GPL-3.0-or-later
#include "repo/online/remote_objects.h"

#include "core/errors.h"
#include "core/time.h"

#include <limits>

namespace {

// Converts the server's JSON for users, chats, messages and reactions into the program's own
// structs. Required members go through the strict readers, and the helpers here add times and
// optional arrays. A bad member or time throws out of the whole conversion, so the caller never
// gets a half-filled object. The upload limit is different: an unusable value gives an empty
// result.
QDateTime reqTime(const Json &object, const char *key)
{
    const auto time = timeutil::parseIso(json::reqString(object, key));
    if (!time)
        throw FormatError(QStringLiteral("bad_time: ") + QLatin1String(key));
    return *time;
}

// An absent time is none, but one that is present and unreadable throws. Otherwise a malformed
// deletion time would make a deleted message look like a live one.
std::optional<QDateTime> optTime(const Json &object, const char *key)
{
    const auto text = json::optString(object, key);
    if (!text)
        return std::nullopt;
    const auto time = timeutil::parseIso(*text);
    if (!time)
        throw FormatError(QStringLiteral("bad_time: ") + QLatin1String(key));
    return time;
}

// A null value is returned as it is, and looping over it runs zero times. The result refers into
// the given object, which must outlive it.
const Json &optArray(const Json &object, const char *key)
{
    const Json &value = json::member(object, key);
    if (!value.is_null() && !value.is_array())
        throw JsonTypeError(QLatin1String(key));
    return value;
}

} // namespace

UserProfile readRemoteUser(const Json &user)
{
    UserProfile profile;
    profile.id = json::reqString(user, "id");
    profile.username = json::reqString(user, "username");
    profile.displayName = json::reqString(user, "display_name");
    // Absent optional texts become empty strings, so the profile does not tell the two apart.
    profile.bio = json::optString(user, "bio").value_or(QString());
    profile.emojiStatus = json::optString(user, "emoji_status").value_or(QString());
    return profile;
}

std::optional<QString> remoteAvatarId(const Json &user)
{
    return json::optString(user, "avatar_id");
}

RemoteChat readRemoteChat(const Json &chat)
{
    RemoteChat result;
    result.id = json::reqString(chat, "id");
    // Any type other than "group" is read as a direct chat, including one not known here.
    result.type = json::reqString(chat, "type") == u"group" ? ChatType::group : ChatType::direct;
    result.title = json::optString(chat, "title").value_or(QString());
    result.createdBy = json::reqString(chat, "created_by");
    result.createdAt = reqTime(chat, "created_at");
    result.updatedAt = reqTime(chat, "updated_at");
    result.lastSeq = json::reqInt(chat, "last_seq");
    for (const Json &m : json::reqArray(chat, "members")) {
        RemoteMember member;
        member.userId = json::reqString(m, "user_id");
        // Kept as raw JSON and checked only for being an object; its own members are not read
        // here.
        member.user = json::reqObject(m, "user");
        member.role = json::reqString(m, "role");
        member.lastReadSeq = json::reqInt(m, "last_read_seq");
        member.lastDeliveredSeq = json::reqInt(m, "last_delivered_seq");
        result.members << member;
    }
    return result;
}

QList<Reaction> readRemoteReactions(const Json &list)
{
    QList<Reaction> reactions;
    // Null means no reactions, while any other value that is no array is an error.
    if (list.is_null())
        return reactions;
    if (!list.is_array())
        throw JsonTypeError(QStringLiteral("reactions"));
    for (const Json &r : list)
        reactions << Reaction{json::reqString(r, "user_id"), json::reqString(r, "emoji")};
    return reactions;
}

RemoteMessage readRemoteMessage(const Json &message)
{
    RemoteMessage m;
    m.id = json::reqString(message, "id");
    m.chatId = json::reqString(message, "chat_id");
    m.seq = json::reqInt(message, "seq");
    m.senderId = json::reqString(message, "sender_id");
    // Without a sender device number the field is 0.
    m.senderDeviceNumber = json::optInt(message, "sender_device_number").value_or(0);
    m.encrypted = json::isExactlyTrue(message, "encrypted");
    m.kind = json::reqString(message, "kind");
    m.createdAt = reqTime(message, "created_at");
    m.editedAt = optTime(message, "edited_at");
    // Only the presence of the time is kept, for deletion and pinning alike, yet the text must
    // still be a readable time.
    m.deleted = optTime(message, "deleted_at").has_value();
    m.pinned = optTime(message, "pinned_at").has_value();
    m.replyToId = json::optString(message, "reply_to_id");
    m.forwardedFromId = json::optString(message, "forwarded_from_id");
    m.body = json::optString(message, "body");
    for (const Json &a : optArray(message, "attachments")) {
        Attachment attachment;
        attachment.id = json::reqString(a, "id");
        // The server's id serves as both ids of the attachment. The message id used next was read
        // at the top of this function.
        attachment.remoteId = attachment.id;
        attachment.messageId = m.id;
        attachment.name = json::reqString(a, "name");
        attachment.mime = json::reqString(a, "mime");
        attachment.size = json::reqInt(a, "size");
        m.attachments << attachment;
    }
    // A null envelope leaves the field unset; any other must carry both type and ciphertext.
    const Json &envelope = json::member(message, "envelope");
    if (!envelope.is_null()) {
        m.envelope = RemoteEnvelope{static_cast<int>(json::reqInt(envelope, "type")),
                                    json::reqString(envelope, "ciphertext")};
    }
    m.reactions = readRemoteReactions(json::member(message, "reactions"));
    return m;
}

// Accepts a limit of at least 1 in whichever number form the JSON holds it. Zero, negative numbers
// and values that are no number give none.
std::optional<int64_t> readUploadLimit(const Json &value)
{
    // Tested before the signed case, because an unsigned number counts as an integer too, and one
    // above the int64_t maximum would not survive being read as signed.
    if (value.is_number_unsigned()) {
        const uint64_t bytes = value.get<uint64_t>();
        if (bytes >= 1 && bytes <= uint64_t(std::numeric_limits<int64_t>::max()))
            return int64_t(bytes);
        return std::nullopt;
    }
    if (value.is_number_integer()) {
        const int64_t bytes = value.get<int64_t>();
        return bytes >= 1 ? std::optional<int64_t>(bytes) : std::nullopt;
    }
    // A fraction is cut off: 1048576.9 becomes 1048576, while 0.5 is below 1 and gives none.
    if (value.is_number_float()) {
        const double bytes = value.get<double>();
        // 2^63 itself is out of range; the comparison keeps NaN out as well.
        if (bytes >= 1.0 && bytes < 9223372036854775808.0)
            return int64_t(bytes);
    }
    return std::nullopt;
}

