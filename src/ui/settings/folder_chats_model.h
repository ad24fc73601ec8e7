// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The folder editor's chats, each with a tick: the chosen ids keep the order in which they were
// ticked (settings.json lists them so), and ids of chats not listed stay chosen.
class FolderChatsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the folder editor")

public:
    enum Role { ChatIdRole = Qt::UserRole + 1, TitleRole, AvatarRole, CheckedRole };

    explicit FolderChatsModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setChats(QList<Chat> chats, QString meId);
    void setChosen(const QStringList &chatIds);
    const QStringList &chosen() const { return _chosen; }
    QString idAt(int row) const;

    Q_INVOKABLE void setChecked(int row, bool on);

private:
    QList<Chat> _chats;
    QString _meId;
    QStringList _chosen;
    QSet<QString> _chosenSet;
};
