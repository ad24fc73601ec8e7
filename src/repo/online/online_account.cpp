// SPDX-License-Identifier: GPL-3.0-or-later
#include "repo/online/online_account.h"

// Identifies one signed-in account by server, user and device, and carries it to JSON and back.
// The key comes from those three ids through sha1Like unless one was stored. movedTo stores the
// key before changing the address, and toJson and fromJson carry it on.
OnlineAccount::OnlineAccount(QString server, QString userId, QString username, QString deviceId,
                             int64_t deviceNumber, std::optional<QString> storedKey)
    : _server(std::move(server)),
      _userId(std::move(userId)),
      _username(std::move(username)),
      _deviceId(std::move(deviceId)),
      _deviceNumber(deviceNumber),
      _storedKey(std::move(storedKey))
{
}

QString OnlineAccount::key() const
{
    if (_storedKey)
        return *_storedKey;
    return sha1Like(_server + u'|' + _userId + u'|' + _deviceId);
}

Json OnlineAccount::toJson() const
{
    Json json = Json::object();
    json["server"] = json::fromQString(_server);
    json["user_id"] = json::fromQString(_userId);
    json["username"] = json::fromQString(_username);
    json["device_id"] = json::fromQString(_deviceId);
    json["device_number"] = _deviceNumber;
    // A derived key is left out, so an account read back still derives its own.
    if (_storedKey)
        json["key"] = json::fromQString(*_storedKey);
    return json;
}

OnlineAccount OnlineAccount::fromJson(const Json &json)
{
    return OnlineAccount(json::reqString(json, "server"), json::reqString(json, "user_id"),
                         json::reqString(json, "username"), json::reqString(json, "device_id"),
                         json::reqInt(json, "device_number"), json::optString(json, "key"));
}

OnlineAccount OnlineAccount::movedTo(const QString &server) const
{
    // key() runs on the old _server here; left to derive later, it would hash the new address and
    // differ.
    return OnlineAccount(server, _userId, _username, _deviceId, _deviceNumber, key());
}

QString sha1Like(const QString &text)
{
    uint64_t hash = 14695981039346656037ull;
    for (const char byte : text.toUtf8()) {
        // Where char is signed, a byte such as 0xC3 would otherwise widen to a negative number and
        // flip the upper 56 bits too.
        hash ^= static_cast<uint8_t>(byte);
        hash *= 1099511628211ull;
    }
    const auto value = static_cast<int64_t>(hash);
    // The magnitude of INT64_MIN does not fit a signed value; the unsigned negation does.
    const uint64_t magnitude = value < 0 ? (~hash + 1) : hash;
    // For hash 0xffffffffffffff00 the value is -256, the magnitude 0x100 and the result
    // "000000000000-100".
    QString digits = QString::number(magnitude, 16);
    if (value < 0)
        digits.prepend(u'-');
    // A negative value with 16 hex digits gives 17 characters, which rightJustified leaves uncut
    // by default.
    return digits.rightJustified(16, u'0');
}
