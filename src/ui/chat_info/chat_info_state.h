// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/bridge/qml_inputs.h"

#include "data/models.h"
#include "repo/messenger_repository.h"
#include "ui/format/chat_avatar.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

// The information panel of one chat: the chat as last loaded, what the panel shows of it, and
// the changes the panel starts. Changes go through the repository only; the panel follows
// when the repository's event has made it load the chat again (so switches never move first).
class ChatInfoState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QObject *repository READ repository WRITE setRepository NOTIFY repositoryChanged)
    Q_PROPERTY(QString chatId READ chatId WRITE setChatId NOTIFY chatIdChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY chatChanged)
    Q_PROPERTY(QStringList entries READ entries NOTIFY chatChanged)
    Q_PROPERTY(QString title READ title NOTIFY chatChanged)
    Q_PROPERTY(ChatAvatar avatar READ avatar NOTIFY chatChanged)
    Q_PROPERTY(bool hasPeer READ hasPeer NOTIFY chatChanged)
    Q_PROPERTY(QString peerId READ peerId NOTIFY chatChanged)
    Q_PROPERTY(QString peerName READ peerName NOTIFY chatChanged)
    Q_PROPERTY(QString username READ username NOTIFY chatChanged)
    Q_PROPERTY(QString bio READ bio NOTIFY chatChanged)
    Q_PROPERTY(bool isGroup READ isGroup NOTIFY chatChanged)
    Q_PROPERTY(bool isAdmin READ isAdmin NOTIFY chatChanged)
    Q_PROPERTY(bool online READ online NOTIFY repositoryChanged)
    Q_PROPERTY(bool muted READ muted NOTIFY chatChanged)
    Q_PROPERTY(bool pinned READ pinned NOTIFY chatChanged)
    Q_PROPERTY(bool archived READ archived NOTIFY chatChanged)
    Q_PROPERTY(int memberCount READ memberCount NOTIFY chatChanged)
    // [{userId, title, roleKey, role (translated), own, canRemove, tappable, avatar}].
    Q_PROPERTY(QVariantList memberRows READ memberRowValues NOTIFY chatChanged)
    // {icon, title, text}, translated.
    Q_PROPERTY(QVariantMap securityCard READ securityCardValue NOTIFY chatChanged)

public:
    explicit ChatInfoState(QObject *parent = nullptr);
    ~ChatInfoState() override;

    QObject *repository() const;
    void setRepository(QObject *repository);
    QString chatId() const { return _chatId; }
    void setChatId(const QString &chatId);

    const std::optional<Chat> &chat() const { return _chat; }
    bool loaded() const { return _chat.has_value(); }
    QStringList entries() const;
    QString title() const;
    ChatAvatar avatar() const;
    bool hasPeer() const { return peer().has_value(); }
    QString peerId() const;
    QString peerName() const;
    QString username() const;
    QString bio() const;
    bool isGroup() const { return _chat && _chat->type == ChatType::group; }
    bool isAdmin() const;
    bool online() const;
    bool muted() const { return _chat && _chat->muted; }
    bool pinned() const { return _chat && _chat->pinned; }
    bool archived() const { return _chat && _chat->archived; }
    int memberCount() const { return _chat ? int(_chat->members.size()) : 0; }
    QVariantList memberRowValues() const;
    QVariantMap securityCardValue() const;

    // Subscribes to the repository's events, then loads (again after a change of chat).
    void start();
    QCoro::Task<void> load();

    // The switches: the new value goes to the repository, the switch follows the reload.
    Q_INVOKABLE void setMuted(bool muted);
    Q_INVOKABLE void setPinned(bool pinned);
    Q_INVOKABLE void setArchived(bool archived);
    Q_INVOKABLE void rename();
    Q_INVOKABLE void addMembers();
    Q_INVOKABLE void removeMember(const QString &userId);
    Q_INVOKABLE void leave();
    Q_INVOKABLE void openMember(const QString &userId);

    // The flows, for tests to await.
    QCoro::Task<void> renameFlow();
    QCoro::Task<void> addMembersFlow();
    QCoro::Task<void> removeMemberFlow(QString userId);
    QCoro::Task<void> leaveFlow();
    QCoro::Task<void> openMemberFlow(QString userId);
    QCoro::Task<void> setPrefs(ChatPrefsChange change);

    void classBegin() override { _inputs.classBegin(); }
    void componentComplete() override { _inputs.componentComplete(); }

Q_SIGNALS:
    void repositoryChanged();
    void chatIdChanged();
    void chatChanged();
    // After leaving, whether the removal went through or not.
    void closeRequested();
    // A member's direct chat to show in the home screen.
    void chatSelected(const QString &chatId);
    // A change failed; the text has been shown too.
    void actionFailed(const QString &text);

private:
    std::optional<UserProfile> peer() const;
    QString meId() const;
    // Awaits the change; a failure is shown and signalled, never thrown. True on success.
    QCoro::Task<bool> run(QCoro::Task<void> action);
    void reportFailure(std::exception_ptr failure);

    QPointer<MessengerRepository> _repo;
    QPointer<QObject> _subscription;
    QString _chatId;
    std::optional<Chat> _chat;
    QmlInputs _inputs { [this] { start(); } };
};
