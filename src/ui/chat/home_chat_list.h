// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class MessengerRepository;
class QTimer;

// The current repository's chats as a plain list, the way into a chat until the home screen
// with its chat list exists. Follows ChatsChanged.
class HomeChatList : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // [{id, title, avatar, preview}] in the repository's order.
    Q_PROPERTY(QVariantList chats READ chats NOTIFY chatsChanged)

public:
    explicit HomeChatList(QObject *parent = nullptr);
    ~HomeChatList() override;

    QVariantList chats() const { return _chats; }

Q_SIGNALS:
    void chatsChanged();

private:
    QCoro::Task<void> _reload();

    QPointer<MessengerRepository> _repo;
    std::unique_ptr<QObject> _subscription;
    QTimer *_debounce = nullptr;
    QVariantList _chats;
};
