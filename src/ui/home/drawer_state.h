// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/format/chat_avatar.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

class AppState;
class MessengerRepository;

// The main drawer: my name and status, the other accounts' avatars, the account rows with their
// unread counts, switching and adding accounts, the night switch, the lock and sign-out. The
// unread counts are fetched when the drawer opens (refresh) and again on account changes, and
// shown only once they arrived.
class DrawerState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool onlineMode READ onlineMode NOTIFY accountsChanged)
    Q_PROPERTY(QString myName READ myName NOTIFY accountsChanged)
    Q_PROPERTY(ChatAvatar myAvatar READ myAvatar NOTIFY accountsChanged)
    Q_PROPERTY(QString myUserId READ myUserId NOTIFY accountsChanged)
    Q_PROPERTY(bool hasEmojiStatus READ hasEmojiStatus NOTIFY accountsChanged)
    // [{key, name, avatar, userId}]: the first two sessions that are not current.
    Q_PROPERTY(QVariantList otherAccounts READ otherAccounts NOTIFY accountsChanged)
    // [{key, name, avatar, userId, current, tappable, unread (-1 while pending), badgeText}].
    Q_PROPERTY(QVariantList accounts READ accounts NOTIFY accountsChanged)
    // The accounts section is open; reset by refresh().
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY expandedChanged)
    Q_PROPERTY(bool themeIsDark READ themeIsDark NOTIFY themeChanged)
    Q_PROPERTY(bool canLock READ canLock NOTIFY accountsChanged)
    Q_PROPERTY(QString version READ version CONSTANT)

public:
    // 0: the application state of ui_services.
    explicit DrawerState(QObject *parent = nullptr);
    DrawerState(AppState &app, QObject *parent = nullptr);
    ~DrawerState() override;

    bool onlineMode() const;
    QString myName() const;
    ChatAvatar myAvatar() const;
    QString myUserId() const;
    bool hasEmojiStatus() const;
    QVariantList otherAccounts() const;
    QVariantList accounts() const;
    bool expanded() const { return _expanded; }
    void setExpanded(bool on);
    bool themeIsDark() const;
    bool canLock() const;
    QString version() const;

    // The drawer opens: closed accounts section, fresh unread counts.
    Q_INVOKABLE void refresh();
    // Ignored for the current account.
    Q_INVOKABLE void switchAccount(const QString &accountKey);
    // False at the limit, after the "error_account_limit" notice.
    Q_INVOKABLE bool addAccount();
    // On: dark; off: light; never the system's.
    Q_INVOKABLE void toggleNight(bool on);
    Q_INVOKABLE void lock();
    Q_INVOKABLE void logout();
    // Local mode: back to the profile list.
    Q_INVOKABLE void switchProfile();
    // The picker's answer: an emoji, "" to clear, undefined for dismissed (nothing changes).
    Q_INVOKABLE void applyEmojiStatus(const QVariant &value);

    QCoro::Task<void> loadUnread();
    // The unread count of an account as fetched; none while pending.
    std::optional<int> unreadOf(const QString &accountKey) const;

Q_SIGNALS:
    void accountsChanged();
    void expandedChanged();
    void themeChanged();

private:
    void _watch(AppState *app);
    MessengerRepository *_current() const;

    QPointer<AppState> _app;
    bool _expanded = false;
    QHash<QString, int> _unread;
    uint64_t _generation = 0;
};
