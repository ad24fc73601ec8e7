// SPDX-License-Identifier: GPL-3.0-or-later
// The account's devices, the identities of peers' devices and the settings held by the server.
#include "repo/online/online_repository.h"

#include "core/errors.h"
#include "core/json.h"
#include "crypto/e2ee.h"
#include "crypto/signal_identity_store.h"
#include "repo/online/api_client.h"
#include "repo/online/net_errors.h"

namespace {

const QString kCloudPassword = QStringLiteral("/api/v1/me/cloud-password");

// Keeps the order and skips entries that are not objects: a list of an object, a null and a string
// gives one element.
QList<Json> objectsOf(const Json &list)
{
    QList<Json> out;
    for (const Json &entry : list) {
        if (entry.is_object())
            out.append(entry);
    }
    return out;
}

} // namespace

// Nothing of the repository is used after the wait, only the local answer, so this method needs no
// Self guard.
QCoro::Task<QList<Json>> OnlineRepository::listDevices()
{
    const Json answer = co_await viaNet(_api->get(QStringLiteral("/api/v1/devices")));
    QList<Json> devices;
    for (const Json &device : json::reqArray(answer, "devices"))
        devices.append(device);
    co_return devices;
}

// Only the server is told. The local traces of a revoked device are cleared when the deviceRevoked
// event reaches _applyEvent.
QCoro::Task<void> OnlineRepository::revokeDevice(QString deviceId)
{
    co_await viaNet(_api->del(QStringLiteral("/api/v1/devices/") + _idSegment(deviceId)));
}

// Worked out from the identities already stored, without a request: one entry for each stored
// device of the user, and an empty list when none is known.
QCoro::Task<QList<OnlineRepository::SafetyNumber>> OnlineRepository::safetyNumbers(QString userId)
{
    QList<SafetyNumber> out;
    for (const DeviceIdentity &identity : _e2ee->identityStore().identitiesOf(userId))
        out.append({identity.device, _e2ee->safetyNumber(meId(), userId, identity.identityKey), identity.verified});
    co_return out;
}

// Verification is local state, so no server answer is awaited. The event makes views that show the
// mark read it again.
void OnlineRepository::setVerified(const QString &userId, int deviceNumber, bool verified)
{
    _e2ee->identityStore().setVerified(userId, deviceNumber, verified);
    _emit(ChatsChanged{});
}

// Asked of the identity store on each call; one changed device among several is enough for true.
bool OnlineRepository::identityChanged(const QString &userId) const
{
    return !_e2ee->identityStore().changedDevices(userId).empty();
}

void OnlineRepository::acknowledgeIdentity(const QString &userId)
{
    _e2ee->identityStore().acknowledgeChanges(userId);
    _emit(ChatsChanged{});
}

// The parameters are taken by value because the coroutine frame must own them across the wait. The
// two cached fields change only once the server has accepted; a wrong current password throws
// before them.
QCoro::Task<void> OnlineRepository::setCloudPassword(QString newPassword, QString hint, QString current)
{
    const Self self(this);
    Json body = Json::object();
    body["current_password"] = json::fromQString(current);
    body["new_password"] = json::fromQString(newPassword);
    body["hint"] = json::fromQString(hint);
    co_await viaNet(_api->put(kCloudPassword, std::move(body)));
    // A quiet return rather than an error: the server has already made the change, and only the
    // cached copy is left without it.
    if (!_live(self))
        co_return;
    _cloudPasswordSet = true;
    _cloudPasswordHint = hint;
}

QCoro::Task<void> OnlineRepository::removeCloudPassword(QString current)
{
    const Self self(this);
    Json body = Json::object();
    body["current_password"] = json::fromQString(current);
    co_await viaNet(_api->post(kCloudPassword + QStringLiteral("/remove"), std::move(body)));
    if (!_live(self))
        co_return;
    // The flag and the hint change together, so no hint outlives the password it belonged to.
    _cloudPasswordSet = false;
    _cloudPasswordHint.clear();
}

QCoro::Task<void> OnlineRepository::setLastSeenPrivacy(QString value)
{
    const Self self(this);
    Json body = Json::object();
    body["last_seen_privacy"] = json::fromQString(value);
    co_await viaNet(_api->patch(QStringLiteral("/api/v1/me"), std::move(body)));
    if (_live(self))
        _lastSeenPrivacy = value;
}

// Takes only the settings part of the account answer and replaces what the setters above keep in
// memory with the server's view.
QCoro::Task<void> OnlineRepository::refreshServerSettings()
{
    const Self self(this);
    const Json account = co_await viaNet(_api->get(QStringLiteral("/api/v1/me")));
    if (_live(self))
        _applyServerSettings(json::member(account, "settings"));
}

// Gives nullopt when the server has no update to offer, while other failures reach the caller. The
// request is awaited without viaNet, so the catch below sees the ApiException and its status.
QCoro::Task<std::optional<Json>> OnlineRepository::latestUpdate(QStringList accept)
{
    ApiClient::Query query{{QStringLiteral("platform"), QStringLiteral("windows")}};
    // Several values travel as one parameter: "a" and "b" become "a,b". With an empty list the
    // parameter is left out altogether.
    if (!accept.isEmpty())
        query.append({QStringLiteral("accept"), accept.join(QLatin1Char(','))});
    try {
        co_return co_await _api->get(QStringLiteral("/api/v1/updates/latest"), std::move(query));
    } catch (const ApiException &e) {
        if (e.status() == 404)
            co_return std::nullopt;
        throw;
    }
}

// Failure is not reported: an error, or an answer without a proper list, gives an empty list, so a
// caller must cope with having no servers.
QCoro::Task<QList<Json>> OnlineRepository::iceServers()
{
    try {
        const Json answer = co_await _api->get(QStringLiteral("/api/v1/calls/ice"));
        const Json &servers = json::member(answer, "ice_servers");
        co_return servers.is_array() ? objectsOf(servers) : QList<Json>();
    } catch (...) {
        co_return {};
    }
}

// Completes normally whatever the request does, so a caller can await it and then go on to end the
// session. No local state is cleared here.
QCoro::Task<void> OnlineRepository::logout()
{
    try {
        co_await _api->post(QStringLiteral("/api/v1/auth/logout"));
    } catch (...) {
        // Offline, refused tokens or a closed client: the session ends locally all the same.
    }
}
