// SPDX-License-Identifier: GPL-3.0-or-later
#include "repo/online/remote_devices.h"

#include "data/database.h"

namespace {

// Stores the known devices in the remote_devices table and looks them up by device, by user or by
// a group of users. The queries select the same three columns in the same order, which readDevice
// relies on because it reads them by position. Writing a device replaces its row, and rows are
// removed by device or by user.
remote_devices::Device readDevice(const Statement &st)
{
    return {st.text(0), st.text(1), st.int64(2)};
}

} // namespace

std::optional<remote_devices::Device> remote_devices::find(AppDatabase &db, const QString &deviceId)
{
    auto st = db.cached("SELECT device_id, user_id, device_number FROM remote_devices WHERE device_id = ?");
    st.bind(deviceId);
    if (!st.next())
        return std::nullopt;
    // The columns are copied out before the reset, which gives up the current row.
    Device device = readDevice(st);
    // Only one row is read here, so the query is ended by hand; the list queries run until no row
    // is left.
    st.reset();
    return device;
}

QList<remote_devices::Device> remote_devices::ofUser(AppDatabase &db, const QString &userId)
{
    QList<Device> result;
    auto st = db.cached("SELECT device_id, user_id, device_number FROM remote_devices WHERE user_id = ? "
                        "ORDER BY rowid");
    st.bind(userId);
    while (st.next())
        result << readDevice(st);
    return result;
}

QList<remote_devices::Device> remote_devices::ofUsers(AppDatabase &db, const QStringList &userIds,
                                                      const QString &excludedDeviceId)
{
    QList<Device> result;
    if (userIds.isEmpty())
        return result;
    QStringList marks;
    // One placeholder for each user: three users give "?,?,?". The ids themselves are bound, never
    // put into the SQL text.
    for (qsizetype i = 0; i < userIds.size(); ++i)
        marks << QStringLiteral("?");
    // The text changes with the number of users, so it is prepared for this call instead of coming
    // from the cache.
    Statement st = db.prepare(QStringLiteral("SELECT device_id, user_id, device_number FROM remote_devices "
                                             "WHERE device_id <> ? AND user_id IN (%1) ORDER BY rowid")
                                  .arg(marks.join(u',')));
    st.bindAt(1, excludedDeviceId);
    // Position 1 holds the excluded device, so user 0 is bound at 2 and user 1 at 3. A user listed
    // twice does not repeat devices, as IN only tests membership.
    for (qsizetype i = 0; i < userIds.size(); ++i)
        st.bindAt(static_cast<int>(i) + 2, userIds.at(i));
    while (st.next())
        result << readDevice(st);
    return result;
}

void remote_devices::put(AppDatabase &db, const Device &device)
{
    db.cached("INSERT OR REPLACE INTO remote_devices (device_id, user_id, device_number) VALUES (?, ?, ?)")
        .bind(device.deviceId, device.userId, device.deviceNumber)
        .run();
}

void remote_devices::remove(AppDatabase &db, const QString &deviceId)
{
    db.cached("DELETE FROM remote_devices WHERE device_id = ?").bind(deviceId).run();
}

void remote_devices::removeAllOf(AppDatabase &db, const QString &userId)
{
    db.cached("DELETE FROM remote_devices WHERE user_id = ?").bind(userId).run();
}
