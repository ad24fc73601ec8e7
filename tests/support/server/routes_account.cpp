// SPDX-License-Identifier: GPL-3.0-or-later
// The signed-in user: profile, settings, avatars, devices, keys, cloud password; other users'
// profiles, presence and key bundles.
#include "server/request_fields.h"
#include "server/routes.h"

#include <QUrl>

namespace rf = request_fields;

namespace routes {

namespace {

// Answers requests about the signed-in user's profile, avatars, cloud password, devices and keys,
// and about other users' avatars, presence and key bundles. addAccountRoutes() registers the
// handlers, which take the asking user and device from c.session, ids in the path from c.params,
// and work directly on the shared ServerState. Refusals are thrown as ServerError. Changes to the
// profile or the keys are stored first and then announced to the user's contacts through
// emitEvent().
const QStringList lastSeenChoices{QStringLiteral("everybody"), QStringLiteral("contacts"), QStringLiteral("nobody")};

HttpResponse getMe(RouteContext &c)
{
    const ServerUser &me = c.state.user(c.session.userId);
    // Tells only whether a cloud password is set, not the password; the hint is added while there
    // is one.
    Json settings{{"last_seen_privacy", s(me.lastSeenPrivacy)}, {"cloud_password", me.cloudPassword.has_value()}};
    if (me.cloudPassword)
        settings["cloud_password_hint"] = s(me.cloudHint);
    return ok(Json{{"user", c.state.userJson(me)}, {"settings", settings}});
}

// Call this after the change is stored, because the event carries the user as it is now.
void profileChanged(RouteContext &c)
{
    c.state.emitEvent(c.state.contactsOf(c.session.userId), QStringLiteral("user.updated"),
                      c.state.userJson(c.state.user(c.session.userId)));
}

// A field that is absent or null keeps its value. An empty string clears the bio or the emoji
// status, but a blank display name is refused.
HttpResponse patchMe(RouteContext &c)
{
    ServerUser &me = c.state.user(c.session.userId);
    rf::object(c.body);
    bool profile = false;
    if (const auto name = rf::optText(c.body, "display_name")) {
        const QString trimmed = name->trimmed();
        // Measured after trimming, so spaces around a name of 64 letters do no harm. size() counts
        // UTF-16 units, so an emoji outside the basic plane takes two.
        if (trimmed.isEmpty() || trimmed.size() > 64)
            throw ServerError{400, QStringLiteral("invalid_name")};
        me.displayName = trimmed;
        profile = true;
    }
    if (const auto bio = rf::optText(c.body, "bio")) {
        me.bio = *bio;
        profile = true;
    }
    if (const auto status = rf::optText(c.body, "emoji_status")) {
        me.emojiStatus = *status;
        profile = true;
    }
    if (const auto privacy = rf::optText(c.body, "last_seen_privacy")) {
        if (!lastSeenChoices.contains(*privacy))
            throw ServerError{400, QStringLiteral("bad_request"), Json{{"field", "last_seen_privacy"}}};
        // Does not set profile: this is a setting, so a request that changes nothing else sends no
        // event to contacts.
        me.lastSeenPrivacy = *privacy;
    }
    if (profile)
        profileChanged(c);
    return ok(c.state.userJson(me));
}

HttpResponse putAvatar(RouteContext &c)
{
    ServerUser &me = c.state.user(c.session.userId);
    // A truncated body has lost bytes, so it is refused before anything is stored.
    if (c.request.bodyTruncated || c.request.bodySize > c.state.maxUploadBytes)
        throw ServerError{413, QStringLiteral("too_large")};
    const QByteArray mime = c.request.header("Content-Type");
    // The type is taken from the request header; a missing header reads as empty and is refused
    // like an empty body.
    if (c.request.body.isEmpty() || !mime.startsWith("image/"))
        throw ServerError{400, QStringLiteral("bad_image")};
    // Animated is decided by the content type alone, so every "image/gif" counts as animated.
    ServerAvatar avatar{ServerState::newId(), c.request.body, mime, mime == "image/gif",
                        QDateTime::currentDateTimeUtc()};
    me.avatarId = avatar.id;
    // Read now, because avatar is moved from on the next line.
    const bool animated = avatar.animated;
    // Appending keeps the list oldest first, which deleteAvatar() and avatarHistory() rely on.
    me.avatars.push_back(std::move(avatar));
    profileChanged(c);
    Json out = c.state.userJson(me);
    out["avatar_animated"] = animated;
    return ok(out);
}

// Only unsets the current avatar; the picture stays in the history. Asking again changes nothing
// and sends no event.
HttpResponse deleteCurrentAvatar(RouteContext &c)
{
    ServerUser &me = c.state.user(c.session.userId);
    if (!me.avatarId.isEmpty()) {
        me.avatarId.clear();
        profileChanged(c);
    }
    return ok(c.state.userJson(me));
}

HttpResponse deleteAvatar(RouteContext &c)
{
    ServerUser &me = c.state.user(c.session.userId);
    const auto removed = std::erase_if(me.avatars, [&](const ServerAvatar &a) { return a.id == c.params[0]; });
    if (removed == 0)
        throw ServerError{404, QStringLiteral("not_found")};
    // When the current avatar goes, the newest one left takes its place: with A, B and C stored
    // and C current, deleting C makes B current. Deleting A leaves C current.
    if (me.avatarId == c.params[0])
        me.avatarId = me.avatars.empty() ? QString() : me.avatars.back().id;
    profileChanged(c);
    return ok(c.state.userJson(me));
}

// Returns a reference into user.avatars, valid only until that list changes. An unknown id ends in
// a 404, so callers need no check.
const ServerAvatar &findAvatar(const ServerUser &user, const QString &avatarId)
{
    for (const ServerAvatar &a : user.avatars) {
        if (a.id == avatarId)
            return a;
    }
    throw ServerError{404, QStringLiteral("not_found")};
}

HttpResponse currentAvatar(RouteContext &c)
{
    const ServerUser &user = c.state.user(c.params[0]);
    // A user who unset the avatar gets 404 here even if the history still has pictures.
    if (user.avatarId.isEmpty())
        throw ServerError{404, QStringLiteral("not_found")};
    const ServerAvatar &a = findAvatar(user, user.avatarId);
    return HttpResponse::bytes(200, a.bytes, a.mime);
}

HttpResponse avatarHistory(RouteContext &c)
{
    const ServerUser &user = c.state.user(c.params[0]);
    Json list = Json::array();
    // Walks backwards to list the newest avatar first.
    for (auto it = user.avatars.rbegin(); it != user.avatars.rend(); ++it) {
        list.push_back(
            Json{{"id", s(it->id)}, {"animated", it->animated}, {"created_at", s(ServerState::iso(it->createdAt))}});
    }
    return ok(Json{{"avatars", list}});
}

HttpResponse historyAvatar(RouteContext &c)
{
    const ServerAvatar &a = findAvatar(c.state.user(c.params[0]), c.params[1]);
    return HttpResponse::bytes(200, a.bytes, a.mime);
}

HttpResponse searchUsers(RouteContext &c)
{
    const QString q = c.request.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded).trimmed();
    Json list = Json::array();
    // Every name contains the empty string, so without this check a blank search would list all
    // users.
    if (!q.isEmpty()) {
        for (const auto &[id, user] : c.state.users) {
            if (user.username.contains(q, Qt::CaseInsensitive) || user.displayName.contains(q, Qt::CaseInsensitive))
                list.push_back(c.state.userJson(user));
        }
    }
    return ok(Json{{"users", list}});
}

HttpResponse presence(RouteContext &c)
{
    const QStringList ids = c.request.query.queryItemValue(QStringLiteral("ids"), QUrl::FullyDecoded)
                                .split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Counts the ids as sent, repeated and unknown ones included.
    if (ids.size() > 200)
        throw ServerError{400, QStringLiteral("too_many_ids")};
    Json list = Json::array();
    for (const QString &id : ids) {
        // Unknown ids are left out without an error, so the answer can be shorter than the
        // question.
        if (c.state.users.count(id))
            list.push_back(c.state.presenceJson(id, c.session.userId));
    }
    return ok(Json{{"presence", list}});
}

HttpResponse listDevices(RouteContext &c)
{
    Json list = Json::array();
    for (const QString &id : c.state.user(c.session.userId).deviceIds) {
        // Every id in deviceIds must have an entry in devices, or at() throws. Revoked devices can
        // still be among them and are skipped.
        const ServerDevice &d = c.state.devices.at(id);
        if (d.revoked)
            continue;
        list.push_back(Json{{"id", s(d.id)},
                            {"name", s(d.name)},
                            {"device_number", d.number},
                            {"platform", s(d.platform)},
                            {"last_seen_at", s(ServerState::iso(d.lastSeenAt))}});
    }
    return ok(Json{{"devices", list}});
}

HttpResponse revokeDevice(RouteContext &c)
{
    const auto it = c.state.devices.find(c.params[0]);
    // Another user's device and one already revoked get the same 404 as an unknown id.
    if (it == c.state.devices.end() || it->second.userId != c.session.userId || it->second.revoked)
        throw ServerError{404, QStringLiteral("not_found")};
    c.state.revokeDevice(it->first);
    return ok();
}

// Accepts anything while no password is set, which lets setCloudPassword() set the first one
// without a current password.
void checkCloudPassword(const ServerUser &me, const QString &given)
{
    if (me.cloudPassword && *me.cloudPassword != given)
        throw ServerError{403, QStringLiteral("bad_cloud_password"), Json{{"hint", s(me.cloudHint)}}};
}

HttpResponse setCloudPassword(RouteContext &c)
{
    ServerUser &me = c.state.user(c.session.userId);
    rf::object(c.body);
    // A missing current password is compared as empty text, which never equals a password set
    // here, since an empty new one is refused below.
    checkCloudPassword(me, rf::optText(c.body, "current_password").value_or(QString()));
    const QString next = rf::text(c.body, "new_password");
    if (next.isEmpty())
        throw ServerError{400, QStringLiteral("weak_password")};
    me.cloudPassword = next;
    // The hint goes with the new password: leaving it out erases the old hint.
    me.cloudHint = rf::optText(c.body, "hint").value_or(QString());
    return ok();
}

HttpResponse removeCloudPassword(RouteContext &c)
{
    ServerUser &me = c.state.user(c.session.userId);
    // Tested first, because checkCloudPassword() would let any text pass when no password is set.
    if (!me.cloudPassword)
        throw ServerError{400, QStringLiteral("not_set")};
    checkCloudPassword(me, rf::text(rf::object(c.body), "current_password"));
    me.cloudPassword.reset();
    me.cloudHint.clear();
    return ok();
}

bool validKey(const QString &b64, int size, bool typed)
{
    const QByteArray bytes =
        QByteArray::fromBase64(b64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // The size is compared first, so at(0) is not reached when the decoded result is empty.
    return bytes.size() == size && (!typed || bytes.at(0) == 5);
}

// Reads and checks the whole upload before touching the device, so one bad key anywhere leaves the
// stored keys as they were.
HttpResponse putKeys(RouteContext &c)
{
    rf::object(c.body);
    const int64_t registrationId = rf::integer(c.body, "registration_id");
    const QString identity = rf::text(c.body, "identity_key");
    const int64_t signedId = rf::integer(c.body, "signed_prekey_id");
    const QString signedKey = rf::text(c.body, "signed_prekey");
    const QString signature = rf::text(c.body, "signed_prekey_signature");
    // Leaving the key out means no new one-time pre-keys. An explicit null is refused, because
    // contains() is true for it and array() does not take null.
    const Json &prekeys = c.body.contains("one_time_prekeys") ? rf::array(c.body, "one_time_prekeys") : Json::array();
    if (!validKey(identity, 33, true) || !validKey(signedKey, 33, true) || !validKey(signature, 64, false))
        throw ServerError{400, QStringLiteral("bad_keys")};
    std::vector<Json> fresh;
    for (const Json &p : prekeys) {
        const int64_t keyId = rf::integer(p, "key_id");
        const QString key = rf::text(p, "public_key");
        if (!validKey(key, 33, true))
            throw ServerError{400, QStringLiteral("bad_keys")};
        fresh.push_back(Json{{"key_id", keyId}, {"public_key", s(key)}});
    }
    ServerDevice &d = c.state.devices.at(c.session.deviceId);
    // These three compare the upload with the stored keys, so they must be worked out before the
    // assignments below.
    const bool first = !d.hasKeys;
    const bool identityChanged = d.hasKeys && d.identityKey != identity;
    const bool signedChanged = d.signedPrekeyId != signedId || d.signedPrekey != signedKey;
    d.hasKeys = true;
    d.registrationId = registrationId;
    d.identityKey = identity;
    d.signedPrekeyId = signedId;
    d.signedPrekey = signedKey;
    d.signedPrekeySignature = signature;
    // Pre-keys uploaded under the former identity are dropped before the new ones are added.
    if (identityChanged)
        d.oneTimePrekeys.clear();
    for (Json &p : fresh) {
        // A key_id stays unique: a new key replaces the stored one with the same id and goes to
        // the back. If one upload holds id 7 twice, the later key stays.
        std::erase_if(d.oneTimePrekeys, [&](const Json &old) { return old.at("key_id") == p.at("key_id"); });
        d.oneTimePrekeys.push_back(std::move(p));
    }
    // Adding one-time pre-keys alone sends no event. On a first upload identity_changed is false,
    // as there was no earlier identity.
    if (first || identityChanged || signedChanged) {
        c.state.emitEvent(c.state.contactsOf(c.session.userId), QStringLiteral("device.keys_changed"),
                          Json{{"device_id", s(d.id)}, {"user_id", s(d.userId)}, {"identity_changed", identityChanged}});
    }
    return ok();
}

HttpResponse keyBundles(RouteContext &c)
{
    c.state.user(c.params[0]);
    QStringList ids = c.state.keyedDevicesOf(c.params[0]);
    const auto stale = c.state.devices.find(c.state.staleListedDevice);
    // Lets a test have a device listed that keyedDevicesOf() leaves out. The counter goes down
    // only when the device is really added, so with 2 it appears in two answers for its owner and
    // then no more.
    if (c.state.staleListedTimes > 0 && stale != c.state.devices.end() && stale->second.userId == c.params[0]
        && stale->second.hasKeys && !ids.contains(stale->first)) {
        --c.state.staleListedTimes;
        ids.append(stale->first);
    }
    Json list = Json::array();
    for (const QString &id : ids) {
        ServerDevice &d = c.state.devices.at(id);
        Json bundle{{"device_id", s(d.id)},
                    {"device_number", d.number},
                    {"registration_id", d.registrationId},
                    {"identity_key", s(d.identityKey)},
                    {"signed_prekey_id", d.signedPrekeyId},
                    {"signed_prekey", s(d.signedPrekey)},
                    {"signed_prekey_signature", s(d.signedPrekeySignature)},
                    {"one_time_prekey", nullptr}};
        // A one-time pre-key is handed out once; the asking device gets none of its own.
        if (d.id != c.session.deviceId && !d.oneTimePrekeys.empty()) {
            // Taken from the front while putKeys() appends at the back, so the oldest goes first.
            // Once none is left the field stays null and the bundle is still sent.
            bundle["one_time_prekey"] = d.oneTimePrekeys.front();
            d.oneTimePrekeys.pop_front();
        }
        list.push_back(std::move(bundle));
    }
    return ok(Json{{"bundles", list}});
}

} // namespace

// The two flags are auth and rawBody: every route here needs a signed-in device, and only the
// avatar upload takes a body that is not JSON.
void addAccountRoutes(std::vector<Route> &out)
{
    out.push_back({"GET", QStringLiteral("/api/v1/me"), true, false, getMe});
    out.push_back({"PATCH", QStringLiteral("/api/v1/me"), true, false, patchMe});
    out.push_back({"PUT", QStringLiteral("/api/v1/me/avatar"), true, true, putAvatar});
    out.push_back({"DELETE", QStringLiteral("/api/v1/me/avatar"), true, false, deleteCurrentAvatar});
    out.push_back({"DELETE", QStringLiteral("/api/v1/me/avatars/{}"), true, false, deleteAvatar});
    out.push_back({"PUT", QStringLiteral("/api/v1/me/cloud-password"), true, false, setCloudPassword});
    out.push_back({"POST", QStringLiteral("/api/v1/me/cloud-password/remove"), true, false, removeCloudPassword});
    out.push_back({"GET", QStringLiteral("/api/v1/users/search"), true, false, searchUsers});
    out.push_back({"GET", QStringLiteral("/api/v1/users/{}/avatar"), true, false, currentAvatar});
    out.push_back({"GET", QStringLiteral("/api/v1/users/{}/avatars"), true, false, avatarHistory});
    out.push_back({"GET", QStringLiteral("/api/v1/users/{}/avatars/{}"), true, false, historyAvatar});
    out.push_back({"GET", QStringLiteral("/api/v1/users/{}/keys"), true, false, keyBundles});
    out.push_back({"GET", QStringLiteral("/api/v1/presence"), true, false, presence});
    out.push_back({"GET", QStringLiteral("/api/v1/devices"), true, false, listDevices});
    out.push_back({"DELETE", QStringLiteral("/api/v1/devices/{}"), true, false, revokeDevice});
    out.push_back({"PUT", QStringLiteral("/api/v1/keys"), true, false, putKeys});
    // Counts what is left for the asking device: keyBundles() takes from this list and putKeys()
    // adds to it.
    out.push_back({"GET", QStringLiteral("/api/v1/keys/count"), true, false, [](RouteContext &c) {
                       return ok(Json{{"one_time_prekeys",
                                       c.state.devices.at(c.session.deviceId).oneTimePrekeys.size()}});
                   }});
}

} // namespace routes
