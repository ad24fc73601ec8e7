// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class MessengerRepository;

// What the new-chat dialog and the new-message page share: they find or create a chat (direct,
// saved messages or a new group) and hand its id to the view, which closes and opens it. Nothing
// happens after close(): answers still on their way touch nothing.
class ChatStarter : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QObject *repository READ repository WRITE setRepository NOTIFY repositoryChanged)
    Q_PROPERTY(bool online READ online NOTIFY repositoryChanged)
    // The search field's hint: "search_users_online" or "search_users_local".
    Q_PROPERTY(QString hintKey READ hintKey NOTIFY repositoryChanged)

public:
    explicit ChatStarter(QObject *parent = nullptr);

    QObject *repository() const;
    virtual void setRepository(QObject *repository);
    MessengerRepository *repo() const;
    bool online() const;
    QString hintKey() const;
    bool isOpen() const { return !_closed; }

    // The direct chat with the user, for any view that opens one: its id while stillShown() holds;
    // nothing after a failure (the snack bar says why while the view is shown) or once it went.
    static QCoro::Task<std::optional<QString>> directChat(QPointer<MessengerRepository> repository, QString userId,
                                                          std::function<bool()> stillShown);

    // The direct chat with the user; a failure goes to the snack bar and the view stays.
    Q_INVOKABLE void openDirect(const QString &userId);
    // The saved-messages chat; a failure says nothing.
    Q_INVOKABLE void openSaved();
    // The group flow: picker, title, creation.
    Q_INVOKABLE void newGroup();
    // The view goes.
    Q_INVOKABLE virtual void close();

Q_SIGNALS:
    void repositoryChanged();
    // The chat to open; the view closes first.
    void chosen(const QString &chatId);

protected:
    virtual void repositoryReady() { }

private:
    QCoro::Task<void> _openDirect(QString userId);
    QCoro::Task<void> _openSaved();
    QCoro::Task<void> _newGroup();
    void _choose(const QString &chatId);

    QPointer<MessengerRepository> _repo;
    bool _closed = false;
};
