// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/files/send_files_model.h"

#include "data/models.h"
#include "ui/files/send_files_confirmation.h"

#include <algorithm>

// Holds files to send as list rows, with a size limit that marks the ones too large. setFiles
// turns the given maps into rows, and data() works out the size text, kind and mark from them when
// asked. Both setters end in updateTooLarge, which keeps one flag for the whole list.
SendFilesModel::SendFilesModel(QObject *parent) : QAbstractListModel(parent) { }

int SendFilesModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is itself a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : int(_files.size());
}

QVariant SendFilesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _files.size())
        return {};
    const PickedFile &file = _files.at(index.row());
    switch (role) {
    case NameRole:
        return file.name;
    case SizeTextRole:
        return formatBytes(file.size);
    case TooLargeRole:
        return isTooLarge(file, _limitBytes);
    case KindRole:
        return kindOf(file.mime);
    case PathRole:
        return file.path;
    default:
        return {};
    }
}

QHash<int, QByteArray> SendFilesModel::roleNames() const
{
    return {{NameRole, "name"}, {SizeTextRole, "sizeText"}, {TooLargeRole, "tooLarge"},
            {KindRole, "kind"}, {PathRole, "path"}};
}

void SendFilesModel::setFiles(const QVariantList &files)
{
    // The rows change only between the begin and end of the reset, so views drop what they held;
    // filesChanged follows once the new rows can be read.
    beginResetModel();
    _filesValue = files;
    _files.clear();
    for (const QVariant &value : files) {
        // A missing key, or a value that is no map, gives empty strings and size 0, so such an
        // entry still takes a row.
        const QVariantMap entry = value.toMap();
        _files.append(PickedFile{entry.value(QStringLiteral("path")).toString(),
                                 entry.value(QStringLiteral("name")).toString(),
                                 entry.value(QStringLiteral("size")).toLongLong(),
                                 entry.value(QStringLiteral("mime")).toString()});
    }
    endResetModel();
    Q_EMIT filesChanged();
    updateTooLarge();
}

void SendFilesModel::setLimitBytes(qint64 limitBytes)
{
    if (limitBytes == _limitBytes)
        return;
    _limitBytes = limitBytes;
    Q_EMIT limitBytesChanged();
    // The limit affects no other role, so the rows stay and just this one is refreshed. An empty
    // list has no last row to name: its index would be -1.
    if (!_files.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(_files.size()) - 1), {TooLargeRole});
    updateTooLarge();
}

QString SendFilesModel::limitText() const
{
    return formatBytes(_limitBytes);
}

QString SendFilesModel::kindOf(const QString &mime)
{
    for (const char *kind : {"image", "video", "audio"}) {
        // The slash is part of the match: "image/png" gives "image", but "imagex/png" gives
        // "file".
        if (mime.startsWith(QLatin1String(kind) + u'/'))
            return QLatin1String(kind);
    }
    return QStringLiteral("file");
}

void SendFilesModel::updateTooLarge()
{
    const qint64 limit = _limitBytes;
    const bool any = std::any_of(_files.begin(), _files.end(),
                                 [limit](const PickedFile &file) { return isTooLarge(file, limit); });
    // An empty list counts as false, so clearing the files also clears the flag. The signal goes
    // out only when the flag flips, after the new value is stored.
    if (any == _anyTooLarge)
        return;
    _anyTooLarge = any;
    Q_EMIT tooLargeChanged();
}
