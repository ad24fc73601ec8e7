// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/format/chat_avatar.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class AppState;
class MessengerRepository;

// What the settings pages show of me, read afresh from the current repository. It follows
// whichever repository is current and repaints on its ChatsChanged and ConnectionChanged and on
// every AppState change; without a repository everything is empty.
class MyProfileState : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_MOC_INCLUDE("repo/messenger_repository.h")
    Q_PROPERTY(bool hasRepo READ hasRepo NOTIFY changed)
    Q_PROPERTY(bool isOnline READ isOnline NOTIFY changed)
    Q_PROPERTY(MessengerRepository *repository READ repository NOTIFY changed)
    // {id, displayName, username, bio, emojiStatus}.
    Q_PROPERTY(QVariantMap me READ me NOTIFY changed)
    Q_PROPERTY(ChatAvatar meAvatar READ meAvatar NOTIFY changed)

public:
    bool hasRepo() const;
    bool isOnline() const;
    MessengerRepository *repository() const;
    QVariantMap me() const;
    ChatAvatar meAvatar() const;

Q_SIGNALS:
    void changed();

protected:
    // Null: the application state of ui_services.
    MyProfileState(AppState *app, QObject *parent);
    AppState *app() const;
    // Runs before every changed().
    virtual void refresh() { }

private:
    QPointer<AppState> _app;
};

// A profile as the views read it.
QVariantMap profileValue(const UserProfile &profile);
