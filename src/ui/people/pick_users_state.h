// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"
#include "ui/people/user_search_state.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>


// The user picker: a user search (no progress shown) with a tick per row, and the picked users
// in the order they were ticked. A pick stays, with its chip, when a later search no longer
// lists the user; "done" is always possible, also with nobody picked.
class PickUsersState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(UserSearchState *search READ search CONSTANT)
    // The search's rows, each with `picked`.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    // One chip per pick, in pick order: {id, displayName}.
    Q_PROPERTY(QVariantList chips READ chips NOTIFY pickedChanged)
    Q_PROPERTY(QStringList pickedIds READ pickedIds NOTIFY pickedChanged)

public:
    explicit PickUsersState(QObject *parent = nullptr);

    UserSearchState *search() const { return _search; }
    QVariantList rows() const;
    QVariantList chips() const;
    QStringList pickedIds() const;

    // A tick: picks a listed user at the end, or drops a picked one.
    Q_INVOKABLE void toggle(const QString &userId);
    // A chip's delete mark.
    Q_INVOKABLE void remove(const QString &userId);

Q_SIGNALS:
    void rowsChanged();
    void pickedChanged();

private:
    UserSearchState *_search;
    QList<UserProfile> _picked;
};
