// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>

class MessengerRepository;
class ViewTimer;
class ViewTimerFactory;

// The user search of the new-chat dialog and the picker: the text as typed goes to the
// repository 300 ms after the last change (the repository trims it), and only the answer to the
// latest search is shown. A local profile lists everybody at once; an online account waits for
// typing. Failures go to the snack bar and leave the results as they were. After close() nothing
// is searched and late answers are dropped.
class UserSearchState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QObject *repository READ repository WRITE setRepository NOTIFY repositoryChanged)
    // Users never listed (the members of a group that is being added to).
    Q_PROPERTY(QStringList exclude READ exclude WRITE setExclude NOTIFY resultsChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(bool online READ online NOTIFY repositoryChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // Person rows (person_values) of the latest answer, in the repository's order.
    Q_PROPERTY(QVariantList results READ results NOTIFY resultsChanged)
    // What the empty results area says: "nothing_found" once the field holds anything, spaces
    // included, else "type_to_search".
    Q_PROPERTY(QString emptyKey READ emptyKey NOTIFY textChanged)

public:
    static constexpr int debounceMs = 300;

    explicit UserSearchState(QObject *parent = nullptr);
    ~UserSearchState() override;

    // Tests hand in timers they move by hand; set before the first change.
    void setTimers(ViewTimerFactory &timers) { _timers = &timers; }

    QObject *repository() const;
    void setRepository(QObject *repository);
    QStringList exclude() const { return _exclude; }
    void setExclude(const QStringList &ids);
    QString text() const { return _text; }
    bool online() const;
    bool loading() const { return _loading; }
    QVariantList results() const;
    QString emptyKey() const;

    // The users of the latest answer without the excluded ones.
    QList<UserProfile> users() const;
    std::optional<UserProfile> user(const QString &id) const;

    // A change of the field: restarts the delay.
    Q_INVOKABLE void setText(const QString &text);
    // The dialog goes: the pending search is dropped and answers still running touch nothing.
    Q_INVOKABLE void close();

    void classBegin() override { _declared = true; }
    void componentComplete() override;

Q_SIGNALS:
    void repositoryChanged();
    void textChanged();
    void loadingChanged();
    void resultsChanged();

private:
    void _start();
    void _setLoading(bool loading);
    QCoro::Task<void> _search(QString query);

    QPointer<MessengerRepository> _repo;
    ViewTimerFactory *_timers;
    std::unique_ptr<ViewTimer> _debounce;
    QString _text;
    QString _pendingQuery;
    QStringList _exclude;
    QList<UserProfile> _found;
    quint64 _generation = 0;
    bool _loading = false;
    bool _closed = false;
    bool _declared = false;
    bool _complete = false;
};
