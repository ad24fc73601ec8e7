// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"
#include "ui/people/chat_starter.h"

#include <QList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class ViewTimer;
class ViewTimerFactory;

namespace new_message {

// The page's list for a text: my contacts whose display name or user name holds it (trimmed,
// lower-cased; all of them for an empty one), then the global results that are neither among
// those contacts nor me.
struct Sections
{
    QList<UserProfile> contacts;
    QList<UserProfile> global;
};
Sections sections(const QString &text, const QList<UserProfile> &contacts, const QList<UserProfile> &found,
                  const QString &meId);

} // namespace new_message

// The phone layout's new-message page: the contact filter follows every keystroke; the global
// search runs 300 ms after the last one with the trimmed text, and an empty text clears its
// results at once. Its failures say nothing.
class NewMessageState : public ChatStarter
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY listChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY searchingChanged)
    // The "new_group" and "saved_messages" rows: only while nothing is typed.
    Q_PROPERTY(bool showActions READ showActions NOTIFY listChanged)
    // {kind: "heading", key} and {kind: "person", person} in list order.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY listChanged)
    // "nothing_found", "no_contacts", or "" when there are rows or a search runs.
    Q_PROPERTY(QString emptyKey READ emptyKey NOTIFY listChanged)

public:
    static constexpr int debounceMs = 300;

    explicit NewMessageState(QObject *parent = nullptr);
    ~NewMessageState() override;

    void setTimers(ViewTimerFactory &timers) { _timers = &timers; }

    QString text() const { return _text; }
    void setText(const QString &text);
    bool searching() const { return _searching; }
    bool showActions() const;
    QVariantList rows() const;
    QString emptyKey() const;
    new_message::Sections sections() const;

    void close() override;

Q_SIGNALS:
    void listChanged();
    void searchingChanged();

protected:
    void repositoryReady() override;

private:
    QCoro::Task<void> _loadContacts();
    QCoro::Task<void> _search(QString query);
    void _setSearching(bool searching);

    ViewTimerFactory *_timers;
    std::unique_ptr<ViewTimer> _debounce;
    QString _text;
    QString _pendingQuery;
    QList<UserProfile> _contacts;
    QList<UserProfile> _results;
    quint64 _generation = 0;
    bool _searching = false;
};
