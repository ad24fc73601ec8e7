// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class AppDatabase;

// The devices of other users, and my own other devices, that this device holds a session with.
namespace remote_devices {

struct Device
{
    QString deviceId;
    QString userId;
    int64_t deviceNumber = 0;
};

std::optional<Device> find(AppDatabase &db, const QString &deviceId);
QList<Device> ofUser(AppDatabase &db, const QString &userId);
// The devices of all the users but the excluded one, in table order.
QList<Device> ofUsers(AppDatabase &db, const QStringList &userIds, const QString &excludedDeviceId);
void put(AppDatabase &db, const Device &device);
void remove(AppDatabase &db, const QString &deviceId);
void removeAllOf(AppDatabase &db, const QString &userId);

} // namespace remote_devices
