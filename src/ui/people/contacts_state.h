// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"

#include <QList>
#include "ui/people/current_repository_state.h"

#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>

class Clock;

namespace contacts_filter {

// The contacts whose display name or user name holds the query in lower case (not trimmed: a
// space is part of what is looked for); all of them for an empty query. Order is kept.
QList<UserProfile> apply(const QList<UserProfile> &contacts, const QString &query);

} // namespace contacts_filter

// The contacts page: the people I share chats with, filtered as I type, each with its presence
// when one is known (read again on every presence change). Loads first, then listens: a changed
// chat list loads again. The repository is the application's current one unless one is given.
class ContactsState : public CurrentRepositoryState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY rowsChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY rowsChanged)
    // Person rows with `subtitle` and `subtitleOnline` (the presence says online).
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)

public:
    explicit ContactsState(QObject *parent = nullptr);
    ~ContactsState() override;

    void setClock(const Clock &clock) { _clock = &clock; }

    QString query() const { return _query; }
    void setQuery(const QString &query);
    bool loaded() const { return _contacts.has_value(); }
    QVariantList rows() const;
    QList<UserProfile> shown() const;

    // A row's tap: the direct chat, then chatOpened; a failure goes to the snack bar.
    Q_INVOKABLE void openDirect(const QString &userId);
    Q_INVOKABLE void close();

Q_SIGNALS:
    void rowsChanged();
    void chatOpened(const QString &chatId);

protected:
    void start() override;

private:
    QCoro::Task<void> _load();
    QCoro::Task<void> _openDirect(QString userId);

    QPointer<QObject> _subscription;
    std::optional<QList<UserProfile>> _contacts;
    QString _query;
    const Clock *_clock;
    quint64 _loads = 0;
    bool _closed = false;
};
