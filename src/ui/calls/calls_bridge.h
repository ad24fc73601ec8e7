// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "calls/call_state.h"
#include "ui/format/chat_avatar.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <memory>
#include <QtQml/qqmlregistration.h>

class Call;
class CallManager;
class MessengerRepository;
class QJSEngine;
class QQmlEngine;

// The call states for the views, CallEnums.Active: the values of CallState.
class CallEnums : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("only its values")

public:
    enum State { Outgoing, Incoming, Connecting, Active, Ended };
    Q_ENUM(State)
};
static_assert(int(CallEnums::Ended) == int(CallState::Ended) && int(CallEnums::Active) == int(CallState::Active));

// The call manager as the overlay and the chat header see it: the current call, placing a call
// from a direct chat, answering, and the texts and colours the call screen shows.
class CallsBridge : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Calls)
    QML_SINGLETON
    Q_MOC_INCLUDE("calls/call.h")
    Q_MOC_INCLUDE("calls/call_manager.h")
    Q_MOC_INCLUDE("repo/messenger_repository.h")
    Q_PROPERTY(Call *current READ current NOTIFY currentChanged)
    Q_PROPERTY(bool available READ available CONSTANT)

public:
    // manager may be null: no calls in this window (the views then offer none).
    explicit CallsBridge(CallManager *manager, QObject *parent = nullptr);
    static CallsBridge *create(QQmlEngine *, QJSEngine *);

    Call *current() const;
    bool available() const;

    // The header's call buttons: the peer of a direct chat of an online account. A socket that
    // is down says "error_offline", a call already live "call_already".
    Q_INVOKABLE void callChat(MessengerRepository *repository, const QString &chatId, bool video);
    Q_INVOKABLE void accept();
    Q_INVOKABLE void reject();
    Q_INVOKABLE void hangup();

    // The status line: ringing, incoming, connecting, the running time, or why it ended.
    Q_INVOKABLE QString status(Call *call) const;
    Q_INVOKABLE ChatAvatar avatar(Call *call) const;
    // The call screen's backdrop, [top-left, bottom-right]: the peer's avatar pair, darkened.
    Q_INVOKABLE QVariantList backdrop(Call *call) const;

Q_SIGNALS:
    void currentChanged();

private:
    void _follow();

    QPointer<CallManager> _manager;
    // The call shown, and the one before it, kept until a later call: the screen of a call that
    // went away is torn down after the change is announced, and must not see it deleted first.
    std::shared_ptr<Call> _shown;
    std::shared_ptr<Call> _previous;
};

// Towards black by the fraction given: 0 keeps the colour, 1 is black.
QColor mixTowardBlack(const QColor &colour, double fraction);
