// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/bridge/ui_host.h"

#include <QHash>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>

template<typename T>
class Completion;
class QQmlEngine;
class QJSEngine;

// The window's UiHost: each request goes to the root view's dialog layer as a signal with an id,
// and the layer answers through respond(). Requests still open when the lock engages or the
// window goes are answered with nothing, so no flow waits for ever.
class QmlDialogHost : public QObject, public UiHost
{
    Q_OBJECT
    QML_NAMED_ELEMENT(DialogHost)
    QML_SINGLETON
    Q_PROPERTY(int openRequests READ openRequests NOTIFY openRequestsChanged)

public:
    // No default argument: Qt 6.4 builds a default-constructible singleton itself instead of
    // asking create() for the program's one.
    explicit QmlDialogHost(QObject *parent);
    ~QmlDialogHost() override;
    static QmlDialogHost *create(QQmlEngine *, QJSEngine *);

    QCoro::Task<std::optional<QString>> promptText(PromptRequest request) override;
    QCoro::Task<bool> confirm(ConfirmRequest request) override;
    QCoro::Task<std::optional<int>> choose(QString title, QStringList options) override;
    QCoro::Task<std::optional<QString>> confirmSendFiles(SendFilesRequest request) override;
    QCoro::Task<std::optional<QString>> pickChat(PickChatRequest request) override;
    void showInfo(const QString &text) override;
    QCoro::Task<std::optional<int>> chooseMarked(QString title, QStringList options, int current) override;
    QCoro::Task<std::optional<QString>> pickEmojiStatus(bool hasStatus) override;
    QCoro::Task<std::optional<QString>> sheet(QList<SheetItem> items) override;
    QCoro::Task<std::optional<QStringList>> pickUsers(PickUsersRequest request) override;
    QCoro::Task<std::optional<QString>> editAvatar(QString path) override;

    int openRequests() const { return int(_pending.size()); }

    // The layer's answer; an undefined or null value is "nothing".
    Q_INVOKABLE void respond(int id, const QVariant &value);
    // Answers every open request with nothing.
    Q_INVOKABLE void dismissAll();

Q_SIGNALS:
    void promptRequested(int id, const QVariantMap &request);
    void confirmRequested(int id, const QVariantMap &request);
    void chooseRequested(int id, const QVariantMap &request);
    // files: a list of {path, name, size, mime}; chatTitle; limitBytes.
    void sendFilesRequested(int id, const QVariantMap &request);
    // title; chats: a list of {id, title, avatar}. Answered with the chosen id.
    void pickChatRequested(int id, const QVariantMap &request);
    void snackRequested(const QString &text);
    // The layer closes the dialog of this id (answered or dismissed elsewhere).
    void requestClosed(int id);
    void openRequestsChanged();
    // hasStatus. Answered with the emoji, "" to clear, or nothing.
    void emojiStatusRequested(int id, const QVariantMap &request);
    // items: a list of {key, title, subtitle, icon, danger}. Answered with the key.
    void sheetRequested(int id, const QVariantMap &request);
    // title (translated); repository (the MessengerRepository); exclude: the ids never offered.
    // Answered with the list of picked ids (an empty list is "done" with nobody).
    void pickUsersRequested(int id, const QVariantMap &request);
    // editor: the AvatarEditorState over the decoded picture; it answers through its finished().
    void avatarEditorRequested(int id, const QVariantMap &request);

private:
    QCoro::Task<QVariant> _ask(void (QmlDialogHost::*signal)(int, const QVariantMap &), QVariantMap request);

    int _nextId = 1;
    QHash<int, std::shared_ptr<Completion<QVariant>>> _pending;
};
