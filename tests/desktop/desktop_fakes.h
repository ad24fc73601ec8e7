// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "async_test.h"
#include "core/errors.h"
#include "ui/desktop/sound_player.h"
#include "state/platform_services.h"
#include "ui/desktop/toast_service.h"
#include "ui/desktop/tray_icon.h"

#include <QFile>
#include <QSet>
#include <QStringList>

#include <memory>

// The tray as the shell drives it: every icon, tooltip and menu it was given.
class FakeTrayIcon : public TrayIcon
{
public:
    QStringList icons;
    QStringList toolTips;
    QList<QList<TrayMenuEntry>> menus;
    bool shown = false;

    void setIcon(const QString &path) override
    {
        if (!QFile::exists(path))
            throw FileError(QStringLiteral("missing ") + path);
        icons << path;
    }
    void setToolTip(const QString &text) override { toolTips << text; }
    void setMenu(const QList<TrayMenuEntry> &entries) override { menus << entries; }
    void show() override { shown = true; }

    void click(const QString &key) { Q_EMIT menuItemClicked(key); }
};

// What the sound players were asked to do, shared by all players of one factory.
struct SoundLog
{
    QStringList created;
    QStringList loaded;
    QStringList played;
    // Loads of these resources fail; loads of the held ones wait for the gate.
    QSet<QString> failing;
    QSet<QString> held;
    Gate release = makeGate();
    int alive = 0;
};

class FakeSoundPlayer : public SoundPlayer
{
public:
    FakeSoundPlayer(std::shared_ptr<SoundLog> log, QString id) : _log(std::move(log)), _id(std::move(id))
    {
        _log->created << _id;
        ++_log->alive;
    }
    ~FakeSoundPlayer() override { --_log->alive; }

    QCoro::Task<void> load(QString resourcePath, double volume) override
    {
        const std::shared_ptr<SoundLog> log = _log;
        if (volume <= 0.0 || volume > 1.0)
            throw ArgumentError(QStringLiteral("volume"));
        if (log->held.contains(resourcePath)) {
            const Gate gate = log->release;
            co_await gate->ready();
        }
        // The built-in resources must hold the file, as QSoundEffect would need it.
        if (log->failing.contains(resourcePath) || !QFile::exists(resourcePath))
            throw FileError(QStringLiteral("cannot decode ") + resourcePath);
        log->loaded << resourcePath;
    }
    void replay() override { _log->played << _id; }

private:
    std::shared_ptr<SoundLog> _log;
    QString _id;
};

class FakeSoundPlayers : public SoundPlayerFactory
{
public:
    std::shared_ptr<SoundLog> log = std::make_shared<SoundLog>();

    std::unique_ptr<SoundPlayer> create(const QString &id) override
    {
        return std::make_unique<FakeSoundPlayer>(log, id);
    }
};

// The shell as the notifications see it.
class RecordingShell : public DesktopShellService
{
public:
    int shown = 0;

    QCoro::Task<void> init(AppState &) override { co_return; }
    QCoro::Task<void> showWindow() override
    {
        ++shown;
        co_return;
    }
    QCoro::Task<void> setUnread(int) override { co_return; }
};

// A toast service that is never reachable, as on a desktop without a notification server.
class UnreachableToasts : public ToastService
{
public:
    QCoro::Task<void> registerApp(TapHandler) override
    {
        throw StateError(QStringLiteral("no notification server"));
        co_return;
    }
    QCoro::Task<void> show(Toast) override
    {
        throw StateError(QStringLiteral("not registered"));
        co_return;
    }
    QCoro::Task<void> cancel(int) override { co_return; }
    std::optional<QString> launchPayload() override { return std::nullopt; }
};
