// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"
#include "data/models.h"
#include "repo/online/online_account.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

enum class ThemeMode { system, light, dark };

QString themeModeName(ThemeMode mode);

// The user's choices and what the program remembers between runs, kept as "settings.json" in the
// data folder. The fields are in the file's key order; each is named after its key.
struct Settings
{
    ThemeMode theme = ThemeMode::system;
    double textScale = 1.0;
    QString locale = QStringLiteral("ru");
    std::optional<QString> lastMode;
    std::optional<QString> lastLocalProfile;
    QList<OnlineAccount> onlineAccounts;
    std::optional<QString> activeOnlineAccount;
    QString lastServer;
    int autoLockMinutes = 5;
    bool sendReadReceipts = true;
    bool sendTyping = true;
    bool inAppNotifications = true;
    bool enterToSend = true;
    bool sounds = true;
    bool sendSound = true;
    double sidebarWidth = 340.0;
    bool closeToTray = true;
    bool notificationsMuted = false;
    bool linkPreviews = true;
    bool systemNotifications = true;
    bool hideNotificationText = false;
    bool backgroundService = true;
    bool backgroundHintShown = false;
    bool mediaPermissionsAsked = false;
    QString notifySound = QStringLiteral("chime");
    std::optional<QString> lastSeenVersion;
    int64_t updateCheckedAt = 0;
    QString skippedUpdate;
    int64_t accent = 0xFF3390EC;
    QString wallpaper = QStringLiteral("doodle");
    std::optional<QString> wallpaperFile;
    double bubbleRadius = 16.0;
    bool showFolderTabs = true;
    QList<ChatFolder> folders = defaultFolders();

    // Defaults with no file behind them: save() does nothing.
    static Settings memory();
    // The settings of "settings.json" in dataDir; the defaults when it is missing, unreadable,
    // not JSON or not an object. Never throws.
    static Settings load(const QString &dataDir);
    // Writes the whole file: "settings.json.tmp" first, then renamed over "settings.json", so a
    // reader never sees a half-written file. Synchronous, so the last save always wins.
    // Throws FileError; settings without a file do nothing.
    void save() const;

    Json toJson() const;
    // Reads each key on its own: a missing, null or wrong-typed value keeps that field as it is.
    void apply(const Json &object);

    // "personal", "groups" and "unread", each with no name and no explicit chats.
    static QList<ChatFolder> defaultFolders();

    // Empty for in-memory settings.
    const QString &file() const { return _file; }

private:
    QString _file;
};
