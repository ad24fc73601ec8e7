// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"

#include <QString>

#include <cstdint>
#include <optional>

// One signed-in server account on this computer: which server, which user, which device.
class OnlineAccount
{
public:
    OnlineAccount(QString server, QString userId, QString username, QString deviceId, int64_t deviceNumber,
                  std::optional<QString> storedKey = std::nullopt);

    const QString &server() const { return _server; }
    const QString &userId() const { return _userId; }
    const QString &username() const { return _username; }
    const QString &deviceId() const { return _deviceId; }
    int64_t deviceNumber() const { return _deviceNumber; }
    const std::optional<QString> &storedKey() const { return _storedKey; }

    // Names the account's folder, secure-storage entries and settings entry.
    QString key() const;
    Json toJson() const;
    // The five identity keys are required with their types; "key" is optional.
    static OnlineAccount fromJson(const Json &json);
    // The same account on a new address, keeping its key so that its stored data keeps its names.
    OnlineAccount movedTo(const QString &server) const;

    bool operator==(const OnlineAccount &) const = default;

private:
    QString _server;
    QString _userId;
    QString _username;
    QString _deviceId;
    int64_t _deviceNumber;
    std::optional<QString> _storedKey;
};

// The account key function: 64-bit FNV-1a over UTF-8, as signed lower-case hex, left-padded
// with "0" to 16 characters (the zeros go in front of a "-").
QString sha1Like(const QString &text);
