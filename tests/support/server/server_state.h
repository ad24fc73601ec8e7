// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"
#include "server/package_serving.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

// The in-memory world of the test server: accounts, devices, tokens, chats, messages, files
// and the per-account event logs. The HTTP routes and the websocket hub work on it; tests seed
// and inspect it through TestServer.

// An error answer {"error": {"code", "details"}} with its status.
struct ServerError
{
    int status;
    QString code;
    Json details = Json::object();
};

struct ServerDevice
{
    QString id;
    QString userId;
    QString name;
    QString platform;
    int number = 0;
    QDateTime lastSeenAt;
    bool revoked = false;
    // Key material as uploaded (base64 texts).
    bool hasKeys = false;
    int64_t registrationId = 0;
    QString identityKey;
    int64_t signedPrekeyId = 0;
    QString signedPrekey;
    QString signedPrekeySignature;
    std::deque<Json> oneTimePrekeys; // {"key_id", "public_key"}, handed out front first
};

struct ServerAvatar
{
    QString id;
    QByteArray bytes;
    QByteArray mime;
    bool animated = false;
    QDateTime createdAt;
};

struct ServerEvent
{
    int64_t id = 0;
    QString type;
    Json payload;
    // For message events: the envelope of each device, added to the payload for that device only.
    std::map<QString, Json> envelopes;
};

struct ServerUser
{
    QString id;
    QString username;
    QString password;
    QString displayName;
    QString bio;
    QString emojiStatus;
    std::optional<QString> cloudPassword;
    QString cloudHint;
    QString lastSeenPrivacy = QStringLiteral("everybody");
    std::vector<ServerAvatar> avatars; // history, oldest first
    QString avatarId;                  // the current one; empty when none
    QStringList deviceIds;             // in creation order, revoked ones included
    int nextDeviceNumber = 1;
    std::vector<ServerEvent> events;
    int64_t nextEventId = 1;
    bool online = false;
    QDateTime lastSeen;
};

struct ServerMember
{
    QString userId;
    QString role; // "owner", "admin" or "member"
    int64_t lastReadSeq = 0;
    int64_t lastDeliveredSeq = 0;
};

struct ServerChat
{
    QString id;
    QString type; // "direct" (also the saved-messages chat) or "group"
    QString title;
    QString createdBy;
    QDateTime createdAt;
    QDateTime updatedAt;
    int64_t lastSeq = 0;
    std::vector<ServerMember> members;
    QStringList messageIds; // in seq order

    const ServerMember *member(const QString &userId) const;
    ServerMember *member(const QString &userId);
    bool isAdmin(const QString &userId) const; // owner or admin
};

struct ServerReaction
{
    QString userId;
    QString emoji;
};

struct ServerMessage
{
    QString id;
    QString chatId;
    int64_t seq = 0;
    QString senderId;
    QString senderDeviceId;
    int senderDeviceNumber = 0;
    QString kind = QStringLiteral("text");
    bool encrypted = false;
    QDateTime createdAt;
    std::optional<QDateTime> editedAt;
    std::optional<QDateTime> deletedAt;
    std::optional<QDateTime> pinnedAt;
    QString replyToId;
    QString forwardedFromId;
    std::optional<QString> body;
    QStringList attachmentIds;
    std::map<QString, Json> envelopes; // device id -> {"type", "ciphertext"}
    std::vector<ServerReaction> reactions;
};

struct ServerFile
{
    QString id;
    QString chatId;
    QString uploaderId;
    QString name;
    QByteArray mime;
    QByteArray bytes;
};

// Who is asking: the device the access token was issued to.
struct ServerSession
{
    QString userId;
    QString deviceId;
};

// A new device with its first token pair.
struct ServerSignIn
{
    QString userId;
    QString deviceId;
    QString accessToken;
    QString refreshToken;
};

class ServerState
{
public:
    // Every new event, after it was appended to the account's log.
    std::function<void(const QString &userId, const ServerEvent &event)> onEvent;
    // A device was revoked: its sockets go.
    std::function<void(const QString &deviceId)> onDeviceRevoked;

    int64_t maxUploadBytes = 50LL * 1024 * 1024;
    bool idempotentReposts = true;

    std::map<QString, ServerUser> users;
    std::map<QString, ServerDevice> devices;
    std::map<QString, ServerChat> chats;
    QStringList chatOrder;
    std::map<QString, ServerMessage> messages;
    std::map<QString, ServerFile> files;
    std::map<QString, Json> linkPreviews; // url -> answer
    std::optional<Json> updateManifest;
    std::map<QString, std::shared_ptr<const PackageServing>> packages;
    Json iceServers = Json::array();
    // Set: every relayed call description names this DTLS fingerprint instead (a server in the middle).
    QString callFingerprint;

    static QString newId();
    static QString iso(const QDateTime &t);

    // Accounts and tokens.
    ServerSignIn registerAccount(const Json &body);
    ServerSignIn login(const Json &body);
    ServerSignIn addDevice(const QString &userId, const QString &name, const QString &platform);
    std::pair<QString, QString> refresh(const QString &refreshToken); // new access and refresh
    void adoptTokens(const QString &deviceId, const QString &accessToken, const QString &refreshToken);
    // Throws 401 for unknown, expired or revoked tokens.
    ServerSession authenticate(const QString &accessToken) const;
    void expireAccessTokens();
    void logout(const ServerSession &session);
    void revokeDevice(const QString &deviceId);

    ServerUser &user(const QString &userId);             // 404 when unknown
    ServerUser *findUserByName(const QString &username);
    ServerChat &chat(const QString &chatId);             // 404 when unknown
    ServerChat &memberChat(const QString &chatId, const QString &userId); // 404 unless a member
    ServerMessage &message(const QString &messageId);     // 404 when unknown
    // Users who share a chat with the user, the user included.
    std::set<QString> contactsOf(const QString &userId) const;
    // Devices that hold keys and are not revoked.
    QStringList keyedDevicesOf(const QString &userId) const;

    // Chats, members, messages.
    ServerChat &createDirect(const QString &userId, const QString &peerId);
    ServerChat &createGroup(const QString &ownerId, const QString &title, const QStringList &memberIds);
    void addMembers(ServerChat &chat, const QStringList &userIds);
    void removeMember(ServerChat &chat, const QString &userId);
    // The stored seq; an existing id answers its seq again (when idempotent).
    int64_t postMessage(const ServerSession &session, const QString &chatId, const Json &body);
    // Throws "stale_devices" unless the envelopes name exactly the keyed devices of all members
    // but the sending one; returns them by device id.
    std::map<QString, Json> checkEnvelopes(const ServerSession &session, const ServerChat &chat,
                                           const Json &envelopes);

    // JSON views as the client reads them.
    Json userJson(const ServerUser &user) const;
    Json chatJson(const ServerChat &chat) const;
    Json messageJson(const ServerMessage &message, const QString &viewerDeviceId) const;
    // {"user_id", "online", "last_seen"?, "approx"?} as the viewer may see it (last-seen privacy).
    Json presenceJson(const QString &userId, const QString &viewerId) const;

    // Appends an event to each user's log and hands it to onEvent.
    void emitEvent(const std::set<QString> &userIds, const QString &type, const Json &payload,
                   const std::map<QString, Json> &envelopes = {});
    void emitMessageEvent(const ServerMessage &message, const QString &type);
    std::set<QString> memberIds(const ServerChat &chat) const;

    // Test switch: the next n encrypted posts or edits are told this device is extra.
    QString forcedExtraDevice;
    int forcedExtraTimes = 0;
    // Test switch: the next n key-bundle lists of its user still name this (revoked) device.
    QString staleListedDevice;
    int staleListedTimes = 0;

private:
    ServerSignIn issue(const QString &userId, const QString &deviceId);
    struct AccessToken
    {
        QString deviceId;
        bool valid = true;
    };
    std::map<QString, AccessToken> _access;
    std::map<QString, QString> _refresh; // refresh token -> device id
};
