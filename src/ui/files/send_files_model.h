// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "repo/picked_file.h"

#include <QAbstractListModel>
#include <QList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The rows of the send dialog: each file with its size as shown, whether it is over the limit,
// and the kind of picture that leads it. Set from the dialog host's request; fixed once shown.
class SendFilesModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    // A list of {path, name, size, mime}, as the dialog host sends it.
    Q_PROPERTY(QVariantList files READ files WRITE setFiles NOTIFY filesChanged)
    Q_PROPERTY(qint64 limitBytes READ limitBytes WRITE setLimitBytes NOTIFY limitBytesChanged)
    Q_PROPERTY(int count READ count NOTIFY filesChanged)
    Q_PROPERTY(bool anyTooLarge READ anyTooLarge NOTIFY tooLargeChanged)
    Q_PROPERTY(QString limitText READ limitText NOTIFY limitBytesChanged)

public:
    enum Role { NameRole = Qt::UserRole + 1, SizeTextRole, TooLargeRole, KindRole, PathRole };
    Q_ENUM(Role)

    explicit SendFilesModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QVariantList files() const { return _filesValue; }
    void setFiles(const QVariantList &files);
    qint64 limitBytes() const { return _limitBytes; }
    void setLimitBytes(qint64 limitBytes);
    int count() const { return int(_files.size()); }
    bool anyTooLarge() const { return _anyTooLarge; }
    QString limitText() const;

    // "image", "video", "audio" or "file", by the MIME type's top level.
    static QString kindOf(const QString &mime);

Q_SIGNALS:
    void filesChanged();
    void limitBytesChanged();
    void tooLargeChanged();

private:
    void updateTooLarge();

    QVariantList _filesValue;
    QList<PickedFile> _files;
    qint64 _limitBytes = 0;
    bool _anyTooLarge = false;
};
