// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// The plain records every layer passes around. They are built whole (designated initialisers
// give the named fields) and only read afterwards; a change means building a new record.

// Stored by name ("direct", "group").
enum class ChatType { direct, group };

// Stored by position 0..4: never reorder.
enum class MessageStatus { pending, sent, delivered, read, failed };

QString chatTypeName(ChatType type);
std::optional<ChatType> chatTypeFromName(const QString &name);
std::optional<MessageStatus> messageStatusFromPosition(int64_t position);

struct UserProfile
{
    QString id;
    QString username; // empty in the placeholder of a member whose user row is missing
    QString displayName;
    QString bio;
    std::optional<QString> avatarPath;
    QString emojiStatus;

    // Up to two upper-case first letters of the display name's words; "?" when it has none.
    QString initials() const;

    bool operator==(const UserProfile &) const = default;
};

struct Attachment
{
    QString id;
    QString messageId;
    QString name;
    QString mime;
    int64_t size = 0;
    std::optional<QString> localPath;
    std::optional<QString> remoteId;
    std::optional<QString> encKey;   // base64 per-file key of an end-to-end encrypted file
    std::optional<QString> encNonce;

    bool isImage() const;
    bool isVideo() const;
    bool isVoiceNote() const;
    bool isVideoNote() const; // a round video note
};

struct Reaction
{
    QString userId;
    QString emoji;
};

struct Message
{
    QString id;
    QString chatId;
    int64_t seq = 0; // 0 until the server assigns one
    QString senderId;
    QString kind = QStringLiteral("text");
    std::optional<QString> text;
    std::optional<QString> replyToId;
    std::optional<QString> forwardedFromId; // the first author of forwarded content
    QDateTime createdAt;
    std::optional<QDateTime> editedAt;
    bool deleted = false;
    bool pinned = false;
    MessageStatus status = MessageStatus::sent;
    bool encrypted = false;
    bool decryptFailed = false;
    QList<Attachment> attachments;
    QList<Reaction> reactions;

    // The one-line text of chat lists, notices, notifications, reply quotes and search hits.
    QString preview() const;
};

struct ChatMember
{
    QString userId;
    QString role; // "member", "admin" or "owner"
    int64_t lastReadSeq = 0;
    int64_t lastDeliveredSeq = 0;
    UserProfile user;

    bool isAdmin() const;
    bool operator==(const ChatMember &) const = default;
};
// Strings and optional strings only: a list of them grows by moving its bytes, which the chat
// list, with tens of thousands of memberships, feels.
Q_DECLARE_TYPEINFO(UserProfile, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(ChatMember, Q_RELOCATABLE_TYPE);

// A chat as one viewer sees it.
struct Chat
{
    QString id;
    ChatType type = ChatType::direct;
    QString title; // empty for direct chats
    bool pinned = false;
    bool archived = false;
    bool muted = false;
    int64_t unread = 0;
    std::optional<Message> lastMessage;
    QList<ChatMember> members; // in joining order
    QString draft;
    bool e2ee = false;

    // The other side of a direct chat; none for groups and for the saved-messages chat.
    std::optional<UserProfile> peer(const QString &viewerId) const;
    // The direct chat whose only member is the viewer.
    bool isSaved(const QString &viewerId) const;
    std::optional<ChatMember> member(const QString &userId) const;
};

struct Presence
{
    bool online = false;
    std::optional<QDateTime> lastSeen;
    QString approx; // the server's rough last-seen bucket when the exact time is hidden
};

struct LinkPreview
{
    QString url;
    QString siteName;
    QString title;
    QString description;
    std::optional<QByteArray> image;
};

struct AvatarInfo
{
    QString id; // "local" for a local profile's single avatar
    QDateTime createdAt;
};

// A user-defined filter of the chat list, kept in the settings file.
struct ChatFolder
{
    QString id;
    QString name;
    bool direct = false;
    bool groups = false;
    bool unreadOnly = false;
    QStringList chatIds; // a set that keeps the order in which ids entered it

    bool matches(const Chat &chat) const;
    // {"id", "name", "direct", "groups", "unread_only", "chats"} in this order.
    Json toJson() const;
    // Throws JsonTypeError for a non-text "id", a "name" neither text nor absent, or "chats"
    // not an array of texts; a flag counts only when it is the boolean true.
    static ChatFolder fromJson(const Json &object);
};

// "1023 B", "1.5 KB", "10 KB", "5000 GB": a short size for file tiles and dialogs.
QString formatBytes(int64_t bytes);
// The MIME type for a file name's extension; "application/octet-stream" when unknown.
QString guessMime(const QString &fileName);
