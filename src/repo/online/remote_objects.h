// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"
#include "data/models.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// Strict readers of the server's User, Chat and Message objects. A required member that is
// missing or of the wrong kind throws JsonTypeError; a time that does not parse, FormatError.

// The profile without an avatar path (the store keeps the one it has).
UserProfile readRemoteUser(const Json &user);
// "avatar_id", none when absent.
std::optional<QString> remoteAvatarId(const Json &user);

struct RemoteMember
{
    QString userId;
    Json user;
    QString role;
    int64_t lastReadSeq = 0;
    int64_t lastDeliveredSeq = 0;
};

struct RemoteChat
{
    QString id;
    ChatType type = ChatType::direct; // anything but "group" is direct
    QString title;
    QString createdBy;
    QDateTime createdAt;
    QDateTime updatedAt;
    int64_t lastSeq = 0;
    QList<RemoteMember> members;

    // Direct chats, saved messages included, are end-to-end encrypted.
    bool e2ee() const { return type == ChatType::direct; }
};
RemoteChat readRemoteChat(const Json &chat);

// The envelope addressed to this device.
struct RemoteEnvelope
{
    int type = 0;
    QString ciphertext; // base64 as sent; a malformed one counts as a failed decryption
};

struct RemoteMessage
{
    QString id;
    QString chatId;
    int64_t seq = 0;
    QString senderId;
    int64_t senderDeviceNumber = 0;
    bool encrypted = false; // only for the boolean true
    QString kind;
    QDateTime createdAt;
    std::optional<QDateTime> editedAt;
    bool deleted = false;
    bool pinned = false;
    std::optional<QString> replyToId;
    std::optional<QString> forwardedFromId;
    std::optional<QString> body;
    QList<Attachment> attachments; // plain ones: id and remoteId are the server file id
    std::optional<RemoteEnvelope> envelope;
    QList<Reaction> reactions;
};
RemoteMessage readRemoteMessage(const Json &message);

// The server's "max_upload_bytes" when it is a usable size (1 to the int64 maximum); none for
// anything else, which keeps the default.
std::optional<int64_t> readUploadLimit(const Json &value);

QList<Reaction> readRemoteReactions(const Json &list);
