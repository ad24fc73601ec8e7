// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class AppState;
struct Settings;

// The chat folders page: the tab switch, the user's folders in their stored order as a list
// model (reordered, removed), and the default folders that are missing. It keeps no settings of
// its own: every change is written through AppState and the rows follow its notification.
class FoldersPageState : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool showTabs READ showTabs NOTIFY changed)
    // The missing default folders in their default order: [{id, name}].
    Q_PROPERTY(QVariantList recommended READ recommended NOTIFY changed)

public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, DescriptionRole };

    // The application state of ui_services.
    explicit FoldersPageState(QObject *parent = nullptr);
    explicit FoldersPageState(AppState &app, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool showTabs() const;
    QVariantList recommended() const;

    Q_INVOKABLE void setShowTabs(bool on);
    // Moves the folder at `from` into `gap`, the gap counted before it is taken out (0 before the
    // first row, rowCount() after the last). The gaps on either side of the folder itself are no
    // change: false, as for anything out of range.
    Q_INVOKABLE bool move(int from, int gap);
    // Every folder with this id.
    Q_INVOKABLE void remove(const QString &folderId);
    // Appends the default folder with this id unless a folder has it already.
    Q_INVOKABLE void addDefault(const QString &folderId);

    // The order after such a move, or nothing when it changes nothing or is out of range.
    static std::optional<QList<ChatFolder>> movedOrder(const QList<ChatFolder> &folders, int from, int gap);
    // What a folder holds, for its row: its rules joined by ", ", or "folder_empty".
    static QString describe(const ChatFolder &folder);

Q_SIGNALS:
    void changed();

private:
    void _sync();
    void _write(std::function<void(Settings &)> change);

    QPointer<AppState> _app;
    QList<ChatFolder> _folders;
};
