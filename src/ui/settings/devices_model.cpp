// SPDX-License-Identifier: GPL-3.0-or-later
#include "devices_model.h"

#include "core/time.h"
#include "i18n.h"
#include "ui/format/time_format.h"

using namespace Qt::StringLiterals;

namespace {

std::optional<QString> textOf(const Json &record, const char *key)
{
    // A missing key and a value of another type both give nullopt, so get() is not asked for a
    // string that is not there.
    const auto found = record.find(key);
    if (found == record.end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

std::optional<int64_t> wholeNumberOf(const Json &record, const char *key)
{
    const auto found = record.find(key);
    // A value written as 3.0 or "3" is not an integer in JSON terms and is refused, not converted.
    if (found == record.end() || !found->is_number_integer())
        return std::nullopt;
    return found->get<int64_t>();
}

} // namespace

std::optional<DeviceTile> DeviceTile::read(const Json &record, const QString &currentDeviceId)
{
    // Only a record that is no object is refused; missing or mistyped fields just leave gaps in
    // the tile.
    if (!record.is_object())
        return std::nullopt;
    DeviceTile tile;
    tile.id = textOf(record, "id").value_or(QString());
    tile.name = textOf(record, "name").value_or(QString()).trimmed();
    tile.number = wholeNumberOf(record, "device_number");
    // An absent platform is an empty optional, which is unequal to any string, so the result is
    // false.
    tile.android = textOf(record, "platform") == u"android"_s;
    if (const std::optional<QString> seen = textOf(record, "last_seen_at"))
        tile.lastSeen = timeutil::parseIso(*seen);
    // Without the empty check, a record with no id would pass for this device whenever the current
    // id is empty too.
    tile.current = !tile.id.isEmpty() && tile.id == currentDeviceId;
    return tile;
}

QString DeviceTile::title() const
{
    const QString shownName = name.isEmpty() ? ::tr(u"device_unnamed"_s) : name;
    if (!number)
        return shownName;
    // Name "Laptop" with number 3 gives "Laptop (#3)".
    return shownName + u" (#"_s + QString::number(*number) + u')';
}

QString DeviceTile::subtitle(const Clock &clock) const
{
    // Comes first, so this device never shows a last-seen time even when it has one.
    if (current)
        return ::tr(u"this_device"_s);
    if (!lastSeen)
        return {};
    return ::tr(u"last_seen"_s, {{u"t"_s, formatChatTime(lastSeen->toLocalTime(), clock)}});
}

DevicesModel::DevicesModel(const Clock &clock, QObject *parent) : QAbstractListModel(parent), _clock(clock) { }

void DevicesModel::setTiles(QList<DeviceTile> tiles)
{
    // Compared before the move below replaces the old list.
    const bool countChanges = tiles.size() != _tiles.size();
    beginResetModel();
    _tiles = std::move(tiles);
    endResetModel();
    if (countChanges)
        Q_EMIT countChanged();
}

int DevicesModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(_tiles.size());
}

QVariant DevicesModel::data(const QModelIndex &index, int role) const
{
    // Also refuses a row past the end, such as row 3 of 3 tiles, before at() is reached.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const DeviceTile &tile = _tiles.at(index.row());
    switch (role) {
    case IdRole:
        return tile.id;
    case TitleRole:
        return tile.title();
    case SubtitleRole:
        // Worked out on each read, so the text follows the clock; views see a newer one only when
        // they ask again.
        return tile.subtitle(_clock);
    case AndroidRole:
        return tile.android;
    case RevocableRole:
        return tile.revocable();
    default:
        return {};
    }
}

QHash<int, QByteArray> DevicesModel::roleNames() const
{
    return {{IdRole, "deviceId"},
            {TitleRole, "deviceTitle"},
            {SubtitleRole, "deviceSubtitle"},
            {AndroidRole, "android"},
            {RevocableRole, "revocable"}};
}
