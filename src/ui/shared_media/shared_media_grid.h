// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>

class AttachmentPathCache;

// The cells of the shared-media grid. A cell asks for its file when it is shown (`want`); the
// file is asked for once per attachment while the grid lives, and a failure is asked again the
// next time the cell shows. A new list is merged by attachment id, so cells that stay keep
// their pictures.
class SharedMediaGrid : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the shared-media state")

public:
    // source: the picture's file URL, empty until found (and for videos). A cell takes no
    // attachment map, which became a script object for every cell a flick showed; a tap asks for
    // its one (attachmentAt).
    enum Role { IdRole = Qt::UserRole + 1, VideoRole, SourceRole };

    // Paths come from the cache, which outlives any one list.
    explicit SharedMediaGrid(AttachmentPathCache *paths, QObject *parent = nullptr);

    void setItems(const QList<Attachment> &items);
    QList<Attachment> items() const { return _items; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The attachment of the cell at row as the views take it; empty for a row that is not there.
    Q_INVOKABLE QVariantMap attachmentAt(int row) const;
    // The cell at row is on screen: its picture's file is found unless it is too large to fetch.
    Q_INVOKABLE void want(int row);
    // The file found for an attachment; empty until then.
    QString pathOf(const QString &attachmentId) const { return _paths.value(attachmentId); }

private:
    QCoro::Task<void> find(Attachment attachment);
    void pathFound(const QString &attachmentId, const QString &path);

    QPointer<AttachmentPathCache> _cache;
    QList<Attachment> _items;
    QHash<QString, QString> _paths;
    QSet<QString> _asking;
};
