// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/shared_media/shared_media_grid.h"

#include "core/detach.h"
#include "repo/messenger_repository.h"
#include "ui/chat/attachment_path_cache.h"
#include "ui/chat/message_values.h"
#include "ui/shared_media/shared_content.h"

#include <QFileInfo>
#include <QUrl>

// Serves attachments as a flat list whose picture paths arrive later than the rows. `setItems`
// merges a new list into the rows, while `want` looks for one row's file, first on disk and then
// through the coroutine `find`. Both ways end in `pathFound`, which stores the path by attachment
// id and signals the row. The paths are kept apart from the items, so they survive a new list, and
// `_asking` holds the ids with a lookup under way.
SharedMediaGrid::SharedMediaGrid(AttachmentPathCache *paths, QObject *parent) : QAbstractListModel(parent), _cache(paths)
{
}

void SharedMediaGrid::setItems(const QList<Attachment> &items)
{
    // What the old and new lists share at both ends stays; the middle is replaced.
    qsizetype head = 0;
    while (head < _items.size() && head < items.size() && _items[head].id == items[head].id)
        ++head;
    qsizetype tail = 0;
    // The tail may only use rows the head did not claim. From [A] to [A, A] the head takes one row
    // and leaves none of the old list, so the tail stays 0 and one row is inserted.
    while (tail < _items.size() - head && tail < items.size() - head
           && _items[_items.size() - 1 - tail].id == items[items.size() - 1 - tail].id)
        ++tail;
    // Example: from [A, B, C, D] to [A, X, C, D] the head is 1 and the tail 2, so only row 1 is
    // removed and inserted again. A new first item before [B, C] gives head 0 and tail 2, a single
    // insert at row 0.
    const qsizetype oldMiddle = _items.size() - head - tail;
    const qsizetype newMiddle = items.size() - head - tail;
    if (oldMiddle > 0) {
        beginRemoveRows({}, int(head), int(head + oldMiddle - 1));
        _items.remove(head, oldMiddle);
        endRemoveRows();
    }
    // The removal is finished by now, so the new middle starts at `head`. Afterwards both lists
    // have the same length and order of ids, on which the copy by index below relies.
    if (newMiddle > 0) {
        beginInsertRows({}, int(head), int(head + newMiddle - 1));
        for (qsizetype i = 0; i < newMiddle; ++i)
            _items.insert(head + i, items[head + i]);
        endInsertRows();
    }
    // Cells that stayed may carry changed details (a file that is now local).
    for (qsizetype i = 0; i < _items.size(); ++i)
        _items[i] = items[i];
}

int SharedMediaGrid::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_items.size());
}

QVariant SharedMediaGrid::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _items.size())
        return {};
    const Attachment &attachment = _items[index.row()];
    switch (role) {
    case IdRole: return attachment.id;
    case VideoRole: return attachment.mime.startsWith(QLatin1String("video/"));
    case SourceRole: {
        const QString path = _paths.value(attachment.id);
        // A video yields an empty URL even when its path is known, since the cell could not show
        // the file as a picture.
        if (path.isEmpty() || !attachment.mime.startsWith(QLatin1String("image/")))
            return QUrl();
        return QUrl::fromLocalFile(path);
    }
    default: return {};
    }
}

QHash<int, QByteArray> SharedMediaGrid::roleNames() const
{
    return {{IdRole, "attachmentId"}, {VideoRole, "isVideo"}, {SourceRole, "source"}};
}

QVariantMap SharedMediaGrid::attachmentAt(int row) const
{
    if (row < 0 || row >= _items.size())
        return {};
    return message_values::fromAttachment(_items[row]);
}

void SharedMediaGrid::want(int row)
{
    if (row < 0 || row >= _items.size())
        return;
    const Attachment &attachment = _items[row];
    // Nothing to do when the path is known, a lookup is running or the file is not to be fetched.
    // A lookup without a result leaves the id in neither set, so the next call tries again.
    if (_paths.contains(attachment.id) || _asking.contains(attachment.id) || !shared_content::gridFetches(attachment))
        return;
    // A file already here needs no repository.
    if (attachment.localPath && QFileInfo(*attachment.localPath).isFile()) {
        pathFound(attachment.id, *attachment.localPath);
        return;
    }
    if (!_cache)
        return;
    // The id must be in the set before the task starts: a QCoro task runs at once up to its first
    // suspension, and if it ended there, an insert afterwards would block this id for good.
    _asking.insert(attachment.id);
    detach(find(attachment));
}

// The attachment is taken by value because the row it came from can be replaced while the
// coroutine waits.
QCoro::Task<void> SharedMediaGrid::find(Attachment attachment)
{
    QPointer<SharedMediaGrid> self(this);
    QPointer<AttachmentPathCache> cache = _cache;
    QCoro::Task<std::optional<QString>> finding = cache->resolve(attachment);
    const std::optional<QString> path = co_await std::move(finding);
    if (!self)
        co_return;
    _asking.remove(attachment.id);
    if (path)
        pathFound(attachment.id, *path);
}

void SharedMediaGrid::pathFound(const QString &attachmentId, const QString &path)
{
    _paths.insert(attachmentId, path);
    // Rows may have moved during the lookup, so they are searched by id, and each row with that id
    // is signalled. If none is left, the path still waits for the attachment's return.
    for (qsizetype i = 0; i < _items.size(); ++i) {
        if (_items[i].id == attachmentId) {
            const QModelIndex at = index(int(i));
            Q_EMIT dataChanged(at, at, {SourceRole});
        }
    }
}
