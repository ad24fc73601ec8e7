// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoroTask>
#include <QString>

class AppState;
class OnlineRepository;

// The desktop services that live for the whole run beside AppState. Their implementations come
// with the screens; the state and its tests see only these seams.

// Window, tray and the unread badge.
class DesktopShellService
{
public:
    virtual ~DesktopShellService() = default;
    virtual QCoro::Task<void> init(AppState &state) = 0;
    virtual QCoro::Task<void> showWindow() = 0;
    virtual QCoro::Task<void> setUnread(int count) = 0;
};

// System notifications. init installs AppState::onIncoming.
class NotificationService
{
public:
    virtual ~NotificationService() = default;
    virtual QCoro::Task<void> init(AppState &state) = 0;
    virtual QCoro::Task<void> clearChat(QString chatId) = 0;
};

// The short interface sounds.
class SoundService
{
public:
    virtual ~SoundService() = default;
    virtual QCoro::Task<void> play(QString sound) = 0;
    virtual void warmUp() = 0;
};

// Calls: every open online session is attached so that its call frames reach the manager, and
// detached as it closes, before it is disposed, so that the manager never reaches a closed one.
class CallService
{
public:
    virtual ~CallService() = default;
    virtual void attach(OnlineRepository &session) = 0;
    virtual void detach(OnlineRepository &session) = 0;
};
