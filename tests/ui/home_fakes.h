// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "state/platform_services.h"
#include "ui/desktop/sound_player.h"
#include "ui/home/home_services.h"

#include <QStringList>

#include <memory>

// The desktop services of a home screen without a desktop: what it asked them to do.
struct HomeDesktopLog : SoundService, NotificationService, DesktopShellService
{
    QStringList played;
    int warmUps = 0;
    QStringList clearedChats;
    QList<int> unread;

    QCoro::Task<void> play(QString sound) override
    {
        played << sound;
        co_return;
    }
    void warmUp() override { ++warmUps; }
    QCoro::Task<void> init(AppState &) override { co_return; }
    QCoro::Task<void> clearChat(QString chatId) override
    {
        clearedChats << chatId;
        co_return;
    }
    QCoro::Task<void> showWindow() override { co_return; }
    QCoro::Task<void> setUnread(int count) override
    {
        unread << count;
        co_return;
    }

    HomeServices services(Sounds *options = nullptr)
    {
        return HomeServices{.sounds = this, .soundOptions = options, .notifications = this, .shell = this};
    }
};

// Players that load nothing and play nothing, for a real Sounds whose options are read.
class SilentSoundPlayers : public SoundPlayerFactory
{
    struct Silent : SoundPlayer
    {
        QCoro::Task<void> load(QString, double) override { co_return; }
        void replay() override { }
    };

public:
    std::unique_ptr<SoundPlayer> create(const QString &) override { return std::make_unique<Silent>(); }
};
