// SPDX-License-Identifier: GPL-3.0-or-later
// Accounts, devices, tokens and the JSON views of the test server's world.
#include "server/server_state.h"

#include "server/request_fields.h"

#include <QRegularExpression>
#include <QUuid>

#include <openssl/rand.h>

namespace rf = request_fields;

namespace {

// Keeps accounts, devices and tokens in in-memory maps and turns them into the JSON that clients
// read. Registration and login both end in addDevice, which creates a device and lets issue store
// a fresh token pair for it; authenticate later maps an access token back to a user and device.
// Refusals leave as ServerError exceptions with an HTTP status and a code. News for accounts goes
// through emitEvent, which logs it per account and then calls the onEvent hook. The maps refer to
// each other by id, and several lookups use at(), so the referenced device or user must exist.
std::string s(const QString &text)
{
    return text.toStdString();
}

QString randomToken(const char *prefix)
{
    // The 24 random bytes become 48 hex digits, so a token with the prefix "at_" is 51 characters
    // long. The size is passed on explicitly because random data may contain zero bytes.
    unsigned char bytes[24];
    RAND_bytes(bytes, sizeof bytes);
    return QString::fromLatin1(prefix)
           + QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes).toHex());
}

} // namespace

// The result points into the members vector, so adding or removing members can invalidate it. It
// is null when the user is not in the chat.
const ServerMember *ServerChat::member(const QString &userId) const
{
    for (const ServerMember &m : members) {
        if (m.userId == userId)
            return &m;
    }
    return nullptr;
}

ServerMember *ServerChat::member(const QString &userId)
{
    // std::as_const selects the const overload; without it this method would call itself without
    // end. Casting the const away again is legal because this object is not const here.
    return const_cast<ServerMember *>(std::as_const(*this).member(userId));
}

bool ServerChat::isAdmin(const QString &userId) const
{
    const ServerMember *m = member(userId);
    return m && (m->role == QLatin1String("owner") || m->role == QLatin1String("admin"));
}

QString ServerState::newId()
{
    // Without the braces an id is 36 characters long and fits into a URL path as it is.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Converting to UTC first gives each time a trailing Z: 12:00 at UTC+2 is written as 10:00.
QString ServerState::iso(const QDateTime &t)
{
    return t.toUTC().toString(Qt::ISODateWithMs);
}

// Tokens the device already has are left alone, so a caller that wants to replace them must end
// them before calling this.
ServerSignIn ServerState::issue(const QString &userId, const QString &deviceId)
{
    ServerSignIn out{userId, deviceId, randomToken("at_"), randomToken("rt_")};
    _access[out.accessToken] = AccessToken{deviceId, true};
    _refresh[out.refreshToken] = deviceId;
    return out;
}

ServerSignIn ServerState::addDevice(const QString &userId, const QString &name, const QString &platform)
{
    // This lookup throws 404 for an unknown account before anything has been created.
    ServerUser &owner = user(userId);
    ServerDevice device;
    device.id = newId();
    device.userId = userId;
    device.name = name;
    device.platform = platform;
    // Numbers count up per account: the first device gets 1, the next 2. Revoking a device does
    // not give its number back.
    device.number = owner.nextDeviceNumber++;
    device.lastSeenAt = QDateTime::currentDateTimeUtc();
    owner.deviceIds.append(device.id);
    // The id is copied because the device is moved into the map on the next line and is still
    // needed by the event and the tokens.
    const QString id = device.id;
    devices[id] = std::move(device);
    // The new id is already in the list, so a size above 1 means the account had an earlier
    // device, revoked or not. The first device at registration therefore raises no event.
    if (owner.deviceIds.size() > 1)
        emitEvent({userId}, QStringLiteral("device.added"), Json{{"device_id", s(id)}, {"user_id", s(userId)}});
    return issue(userId, id);
}

// All checks run before the account is stored, so a refused registration leaves no trace. Their
// order decides which error is reported when several apply.
ServerSignIn ServerState::registerAccount(const Json &body)
{
    rf::object(body);
    const QString username = rf::text(body, "username").trimmed();
    const QString password = rf::text(body, "password");
    const QString deviceName = rf::text(body, "device_name");
    const QString platform = rf::optText(body, "platform").value_or(QString());
    const QString displayName = rf::optText(body, "display_name").value_or(username).trimmed();
    // The anchors cover the whole name: "ann.b-1" passes, while "ann b" or a name of 33 characters
    // is refused.
    static const QRegularExpression validName(QStringLiteral("\\A[A-Za-z0-9_.-]{1,32}\\z"));
    if (!validName.match(username).hasMatch())
        throw ServerError{400, QStringLiteral("invalid_username")};
    if (password.isEmpty())
        throw ServerError{400, QStringLiteral("weak_password")};
    // The lookup ignores case, so "Ann" is taken once "ann" exists.
    if (findUserByName(username))
        throw ServerError{409, QStringLiteral("username_taken")};
    ServerUser account;
    account.id = newId();
    account.username = username;
    account.password = password;
    account.displayName = displayName.isEmpty() ? username : displayName;
    if (const auto cloud = rf::optText(body, "cloud_password"))
        account.cloudPassword = *cloud;
    const QString id = account.id;
    users[id] = std::move(account);
    return addDevice(id, deviceName, platform);
}

// Each successful login creates a new device, even when the device name was used before.
ServerSignIn ServerState::login(const Json &body)
{
    rf::object(body);
    const QString username = rf::text(body, "username").trimmed();
    const QString password = rf::text(body, "password");
    const QString deviceName = rf::text(body, "device_name");
    const QString platform = rf::optText(body, "platform").value_or(QString());
    ServerUser *account = findUserByName(username);
    // An unknown name and a wrong password give the same error, so the answer does not tell which
    // of the two failed.
    if (!account || account->password != password)
        throw ServerError{401, QStringLiteral("bad_credentials")};
    // The second password is looked at only after the first was right. Both refusals carry the
    // hint, and their codes tell a missing password from a wrong one.
    if (account->cloudPassword) {
        const auto given = rf::optText(body, "cloud_password");
        const Json details{{"hint", s(account->cloudHint)}};
        if (!given)
            throw ServerError{403, QStringLiteral("cloud_password_required"), details};
        if (*given != *account->cloudPassword)
            throw ServerError{403, QStringLiteral("bad_cloud_password"), details};
    }
    return addDevice(account->id, deviceName, platform);
}

// A refresh token works once: it is erased here, and using it again gives 401.
std::pair<QString, QString> ServerState::refresh(const QString &refreshToken)
{
    const auto it = _refresh.find(refreshToken);
    if (it == _refresh.end() || devices.at(it->second).revoked)
        throw ServerError{401, QStringLiteral("invalid_refresh_token")};
    // The device id is copied because erasing the entry destroys it.
    const QString deviceId = it->second;
    _refresh.erase(it);
    // Rotation: the device's older access tokens end with the old refresh token.
    for (auto &[token, access] : _access) {
        if (access.deviceId == deviceId)
            access.valid = false;
    }
    // The new pair is issued after the loop above; issued earlier, its access token would be
    // invalidated with the old ones.
    const ServerSignIn pair = issue(devices.at(deviceId).userId, deviceId);
    return {pair.accessToken, pair.refreshToken};
}

// Registers tokens that were made elsewhere. The device must be in devices before they are used,
// since authenticate and refresh look it up with at().
void ServerState::adoptTokens(const QString &deviceId, const QString &accessToken, const QString &refreshToken)
{
    _access[accessToken] = AccessToken{deviceId, true};
    _refresh[refreshToken] = deviceId;
}

ServerSession ServerState::authenticate(const QString &accessToken) const
{
    const auto it = _access.find(accessToken);
    if (it == _access.end() || !it->second.valid)
        throw ServerError{401, QStringLiteral("unauthorized")};
    const ServerDevice &device = devices.at(it->second.deviceId);
    if (device.revoked)
        throw ServerError{401, QStringLiteral("unauthorized")};
    return {device.userId, device.id};
}

// Refresh tokens stay usable, so a client can recover by refreshing.
void ServerState::expireAccessTokens()
{
    for (auto &[token, access] : _access)
        access.valid = false;
}

// Ends both kinds of token for this device only. The device stays listed and is not marked as
// revoked.
void ServerState::logout(const ServerSession &session)
{
    for (auto &[token, access] : _access) {
        if (access.deviceId == session.deviceId)
            access.valid = false;
    }
    std::erase_if(_refresh, [&](const auto &entry) { return entry.second == session.deviceId; });
}

void ServerState::revokeDevice(const QString &deviceId)
{
    ServerDevice &device = devices.at(deviceId);
    // Revoking twice does nothing the second time, so there is no repeated event or callback.
    if (device.revoked)
        return;
    device.revoked = true;
    logout({device.userId, deviceId});
    // The event goes out before the callback, while the sockets of the revoked device have not yet
    // been told to close.
    emitEvent(contactsOf(device.userId), QStringLiteral("device.revoked"), Json{{"device_id", s(deviceId)}});
    if (onDeviceRevoked)
        onDeviceRevoked(deviceId);
}

ServerUser &ServerState::user(const QString &userId)
{
    const auto it = users.find(userId);
    if (it == users.end())
        throw ServerError{404, QStringLiteral("not_found")};
    return it->second;
}

ServerUser *ServerState::findUserByName(const QString &username)
{
    for (auto &[id, account] : users) {
        if (account.username.compare(username, Qt::CaseInsensitive) == 0)
            return &account;
    }
    return nullptr;
}

// The set removes duplicates: with one chat shared with B and another with B and C, the result for
// A is A, B and C.
std::set<QString> ServerState::contactsOf(const QString &userId) const
{
    std::set<QString> out{userId};
    for (const auto &[id, chat] : chats) {
        if (chat.member(userId)) {
            for (const ServerMember &m : chat.members)
                out.insert(m.userId);
        }
    }
    return out;
}

QStringList ServerState::keyedDevicesOf(const QString &userId) const
{
    QStringList out;
    const auto it = users.find(userId);
    if (it == users.end())
        return out;
    for (const QString &id : it->second.deviceIds) {
        const ServerDevice &device = devices.at(id);
        if (device.hasKeys && !device.revoked)
            out.append(id);
    }
    return out;
}

Json ServerState::userJson(const ServerUser &account) const
{
    Json out{{"id", s(account.id)}, {"username", s(account.username)}, {"display_name", s(account.displayName)}};
    if (!account.bio.isEmpty())
        out["bio"] = s(account.bio);
    if (!account.emojiStatus.isEmpty())
        out["emoji_status"] = s(account.emojiStatus);
    if (!account.avatarId.isEmpty())
        out["avatar_id"] = s(account.avatarId);
    return out;
}

Json ServerState::chatJson(const ServerChat &chat) const
{
    Json members = Json::array();
    for (const ServerMember &m : chat.members) {
        members.push_back(Json{{"user_id", s(m.userId)},
                               {"user", userJson(users.at(m.userId))},
                               {"role", s(m.role)},
                               {"last_read_seq", m.lastReadSeq},
                               {"last_delivered_seq", m.lastDeliveredSeq}});
    }
    Json out{{"id", s(chat.id)}, {"type", s(chat.type)}};
    if (!chat.title.isEmpty())
        out["title"] = s(chat.title);
    out["created_by"] = s(chat.createdBy);
    out["created_at"] = s(iso(chat.createdAt));
    out["updated_at"] = s(iso(chat.updatedAt));
    out["last_seq"] = chat.lastSeq;
    out["members"] = std::move(members);
    return out;
}

Json ServerState::messageJson(const ServerMessage &m, const QString &viewerDeviceId) const
{
    Json out{{"id", s(m.id)},
             {"chat_id", s(m.chatId)},
             {"seq", m.seq},
             {"sender_id", s(m.senderId)},
             {"sender_device_number", m.senderDeviceNumber},
             {"encrypted", m.encrypted},
             {"kind", s(m.kind)},
             {"created_at", s(iso(m.createdAt))}};
    if (m.editedAt)
        out["edited_at"] = s(iso(*m.editedAt));
    if (m.deletedAt)
        out["deleted_at"] = s(iso(*m.deletedAt));
    if (m.pinnedAt)
        out["pinned_at"] = s(iso(*m.pinnedAt));
    // A deleted message keeps its ids, times and reactions, but its text, references, attachments
    // and envelope are left out.
    if (!m.deletedAt) {
        if (!m.replyToId.isEmpty())
            out["reply_to_id"] = s(m.replyToId);
        if (!m.forwardedFromId.isEmpty())
            out["forwarded_from_id"] = s(m.forwardedFromId);
        if (m.body)
            out["body"] = s(*m.body);
        Json attachments = Json::array();
        for (const QString &fileId : m.attachmentIds) {
            const auto file = files.find(fileId);
            if (file == files.end())
                continue;
            attachments.push_back(Json{{"id", s(fileId)},
                                       {"name", s(file->second.name)},
                                       {"mime", file->second.mime.toStdString()},
                                       {"size", file->second.bytes.size()}});
        }
        out["attachments"] = std::move(attachments);
        // Only the envelope of the viewing device is shown; a device without one gets no
        // "envelope" field.
        const auto envelope = m.envelopes.find(viewerDeviceId);
        if (envelope != m.envelopes.end())
            out["envelope"] = envelope->second;
    }
    Json reactions = Json::array();
    for (const ServerReaction &r : m.reactions)
        reactions.push_back(Json{{"user_id", s(r.userId)}, {"emoji", s(r.emoji)}});
    out["reactions"] = std::move(reactions);
    return out;
}

void ServerState::emitEvent(const std::set<QString> &userIds, const QString &type, const Json &payload,
                            const std::map<QString, Json> &envelopes)
{
    for (const QString &userId : userIds) {
        const auto it = users.find(userId);
        if (it == users.end())
            continue;
        // Event ids run per account from 1, so the same event can be number 5 for one user and 9
        // for another.
        ServerEvent event{it->second.nextEventId++, type, payload, envelopes};
        it->second.events.push_back(event);
        if (onEvent)
            onEvent(userId, event);
    }
}

Json ServerState::presenceJson(const QString &userId, const QString &viewerId) const
{
    const ServerUser &account = users.at(userId);
    Json out{{"user_id", s(userId)}, {"online", account.online}};
    if (account.online || !account.lastSeen.isValid())
        return out;
    const bool shown = account.lastSeenPrivacy == QLatin1String("everybody")
                       || userId == viewerId
                       || (account.lastSeenPrivacy == QLatin1String("contacts") && contactsOf(userId).count(viewerId));
    if (shown) {
        out["last_seen"] = s(iso(account.lastSeen));
        return out;
    }
    // daysTo counts midnights passed, not spans of 24 hours. A result of 3 gives "recently", 4
    // gives "within_week", 8 "within_month" and 31 "long_ago".
    const qint64 days = account.lastSeen.daysTo(QDateTime::currentDateTimeUtc());
    out["approx"] = days <= 3 ? "recently" : days <= 7 ? "within_week" : days <= 30 ? "within_month" : "long_ago";
    return out;
}
