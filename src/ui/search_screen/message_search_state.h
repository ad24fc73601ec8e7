// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/bridge/qml_inputs.h"

#include "data/models.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class Clock;
class MessengerRepository;
class ViewTimer;
class ViewTimerFactory;

// The search over the messages stored on this computer. Typing runs a search 250 ms after the
// last keystroke with the text as typed; overlapping runs all fill the chat and user caches,
// and only the run whose query is still the latest one shows its results.
class MessageSearchState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QObject *repository READ repository WRITE setRepository NOTIFY repositoryChanged)
    // Set before the repository: the chat list's search text, "" when opened empty.
    Q_PROPERTY(QString initialQuery READ initialQuery WRITE setInitialQuery NOTIFY initialQueryChanged)
    // The query of the latest run, as typed.
    Q_PROPERTY(QString query READ query NOTIFY stateChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    // "loading" | "empty" | "list".
    Q_PROPERTY(QString bodyKind READ bodyKind NOTIFY stateChanged)
    // The empty state's title key: "nothing_found" after a non-empty query, else "type_to_search".
    Q_PROPERTY(QString emptyTitleKey READ emptyTitleKey NOTIFY stateChanged)
    // The colour of the matched letters in the rows' styled text.
    Q_PROPERTY(QString matchColor READ matchColor WRITE setMatchColor NOTIFY stateChanged)
    // [{chatId, messageId, hasChat, avatar, title, prefix, text, styled, time}], newest first.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY stateChanged)

public:
    explicit MessageSearchState(QObject *parent = nullptr);
    ~MessageSearchState() override;

    // Tests hand in their own timers and clock before start().
    void setTimers(ViewTimerFactory &timers);
    void setClock(const Clock &clock) { _clock = &clock; }

    QObject *repository() const;
    void setRepository(QObject *repository);
    QString initialQuery() const { return _initialQuery; }
    void setInitialQuery(const QString &query);
    QString query() const { return _query; }
    bool loading() const { return _loading; }
    QString bodyKind() const;
    QString emptyTitleKey() const;
    QString matchColor() const { return _matchColor; }
    void setMatchColor(const QString &color);
    QVariantList rows() const;
    const QList<Message> &results() const { return _results; }

    // The first run, for a non-blank initial query (the untrimmed text), once there is a
    // repository.
    void start();
    // The field's change: the search follows 250 ms after the last one.
    Q_INVOKABLE void textEdited(const QString &text);
    // Runs a search for q at once; finishes without touching a state that is gone.
    QCoro::Task<void> run(QString q);

    void classBegin() override { _inputs.classBegin(); }
    void componentComplete() override { _inputs.componentComplete(); }

    static constexpr int debounceMs = 250;

Q_SIGNALS:
    void repositoryChanged();
    void initialQueryChanged();
    void stateChanged();

private:
    void ensureTimer();

    QPointer<MessengerRepository> _repo;
    ViewTimerFactory *_timers;
    const Clock *_clock;
    std::unique_ptr<ViewTimer> _debounce;
    QString _initialQuery;
    QString _pendingText;
    QString _query;
    QString _matchColor;
    bool _loading = false;
    bool _started = false;
    QmlInputs _inputs { [this] { start(); } };
    QList<Message> _results;
    QHash<QString, std::optional<Chat>> _chats;
    QHash<QString, std::optional<UserProfile>> _users;
};
