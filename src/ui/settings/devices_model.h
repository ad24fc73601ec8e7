// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class Clock;

// One device record of the server as a tile shows it. Records come from the server as they
// are, so every field is read on its own: a missing or wrongly typed one only leaves its part out.
struct DeviceTile
{
    // Empty when the record has no text "id": such a device cannot be revoked.
    QString id;
    QString name;
    std::optional<int64_t> number;
    bool android = false;
    std::optional<QDateTime> lastSeen;
    bool current = false;

    // "Laptop (#3)"; without a number the name alone.
    QString title() const;
    // "this_device" for the current one, else "last_seen" with the time; empty without a time.
    QString subtitle(const Clock &clock) const;
    bool revocable() const { return !current && !id.isEmpty(); }

    // Null for a record that is no object.
    static std::optional<DeviceTile> read(const Json &record, const QString &currentDeviceId);
};

// The tiles of one section of the devices page, in the server's order.
class DevicesModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, TitleRole, SubtitleRole, AndroidRole, RevocableRole };

    DevicesModel(const Clock &clock, QObject *parent = nullptr);

    void setTiles(QList<DeviceTile> tiles);
    const QList<DeviceTile> &tiles() const { return _tiles; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    const Clock &_clock;
    QList<DeviceTile> _tiles;
};
