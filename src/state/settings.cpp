// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/settings.h"

#include "core/errors.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#if defined(Q_OS_WIN)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// Keeps the user's settings as one JSON file in the data folder. load starts from the defaults and
// lets apply overlay what the file holds, and save writes toJson to a temporary file that then
// replaces the old one. Reading is lenient: a missing, null or wrongly typed value leaves its
// field as it was, so a damaged entry does not cost the remaining settings. Writing is strict and
// throws FileError when the file cannot be stored.
const char *const settingsFileName = "settings.json";

// Treats a missing key and an explicit null alike. The pointer leads into the given object and is
// valid only while that object lives unchanged.
const Json *present(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

void readText(const Json &object, const char *key, QString &field)
{
    if (const Json *value = present(object, key); value && value->is_string())
        field = json::toQString(*value);
}

// A null does not reset the field. That suits load, where the optional starts out with its
// default, but applying a null over a set value keeps the value.
void readOptionalText(const Json &object, const char *key, std::optional<QString> &field)
{
    if (const Json *value = present(object, key); value && value->is_string())
        field = json::toQString(*value);
}

void readBool(const Json &object, const char *key, bool &field)
{
    if (const Json *value = present(object, key); value && value->is_boolean())
        field = value->get<bool>();
}

void readReal(const Json &object, const char *key, double &field, double low, double high)
{
    if (const Json *value = present(object, key); value && value->is_number())
        field = std::clamp(value->get<double>(), low, high);
}

// Integers as 64-bit (the accent does not fit 32 bits); a real counts by its whole part.
template<typename T>
void readInteger(const Json &object, const char *key, T &field)
{
    const Json *value = present(object, key);
    if (!value || !value->is_number())
        return;
    constexpr auto low = std::numeric_limits<T>::min();
    constexpr auto high = std::numeric_limits<T>::max();
    // Tested first because is_number_integer also holds for unsigned values, and one above the
    // int64_t range would be misread there. Integers that do not fit T leave the field alone
    // instead of being clamped.
    if (value->is_number_unsigned()) {
        if (value->get<uint64_t>() <= uint64_t(high))
            field = T(value->get<uint64_t>());
    } else if (value->is_number_integer()) {
        const auto n = value->get<int64_t>();
        if (n >= int64_t(low) && n <= int64_t(high))
            field = T(n);
    } else {
        // Truncation goes toward zero, so 2.9 gives 2 and -2.9 gives -2. The upper bound is
        // -double(low), exclusive, because that power of two is exact in a double. For a 64-bit T,
        // double(high) would round up to 2^63 and let a value through that overflows the cast.
        const double n = std::trunc(value->get<double>());
        if (std::isfinite(n) && n >= double(low) && n < -double(low))
            field = T(n);
    }
}

Json optionalText(const std::optional<QString> &text)
{
    return text ? json::fromQString(*text) : Json(nullptr);
}

// Writes the bytes through to the disk before the rename makes them the settings file.
void writeDurably(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw FileError(QStringLiteral("cannot create ") + path);
    // flush only hands Qt's buffer to the operating system; the platform call after it asks for
    // the data to reach the disk. A short write or failed flush skips that call and ends in the
    // exception below.
    bool ok = file.write(bytes) == bytes.size() && file.flush();
#if defined(Q_OS_WIN)
    ok = ok && _commit(file.handle()) == 0;
#else
    ok = ok && ::fsync(file.handle()) == 0;
#endif
    file.close();
    if (!ok)
        throw FileError(QStringLiteral("cannot write ") + path);
}

} // namespace

QString themeModeName(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::light:
        return QStringLiteral("light");
    case ThemeMode::dark:
        return QStringLiteral("dark");
    case ThemeMode::system:
        break;
    }
    return QStringLiteral("system");
}

// Leaves the file path empty, which turns save into a no-op.
Settings Settings::memory()
{
    return Settings();
}

// Always returns usable settings. If the file cannot be opened, does not parse or holds something
// other than an object, the defaults come back with the path set, so the next save writes a fresh
// file there.
Settings Settings::load(const QString &dataDir)
{
    Settings settings;
    settings._file = QDir(dataDir).filePath(QLatin1String(settingsFileName));
    QFile file(settings._file);
    if (!file.open(QIODevice::ReadOnly))
        return settings;
    Json object;
    try {
        object = json::parse(file.readAll());
    } catch (const FormatError &) {
        return settings;
    }
    if (object.is_object())
        settings.apply(object);
    return settings;
}

void Settings::save() const
{
    if (_file.isEmpty())
        return;
    // The temporary file sits beside the real one, so the rename stays within one folder. A
    // failure while writing it leaves the previous settings untouched.
    const QString temporary = _file + QStringLiteral(".tmp");
    writeDurably(temporary, json::dumpPretty(toJson(), 2));
    std::error_code error;
    // Replaces the old file on every platform, unlike QFile::rename.
    std::filesystem::rename(std::filesystem::path(temporary.toStdU16String()),
                            std::filesystem::path(_file.toStdU16String()), error);
    if (error)
        throw FileError(QStringLiteral("cannot replace ") + _file);
}

// The keys must match those in apply, or a setting is lost on the next load. Unset optionals are
// written as null, which apply skips.
Json Settings::toJson() const
{
    Json accounts = Json::array();
    for (const OnlineAccount &account : onlineAccounts)
        accounts.push_back(account.toJson());
    Json folderList = Json::array();
    for (const ChatFolder &folder : folders)
        folderList.push_back(folder.toJson());

    Json o = Json::object();
    o["theme"] = json::fromQString(themeModeName(theme));
    o["text_scale"] = textScale;
    o["locale"] = json::fromQString(locale);
    o["last_mode"] = optionalText(lastMode);
    o["last_local_profile"] = optionalText(lastLocalProfile);
    o["online_accounts"] = std::move(accounts);
    o["active_online_account"] = optionalText(activeOnlineAccount);
    o["last_server"] = json::fromQString(lastServer);
    o["auto_lock_minutes"] = autoLockMinutes;
    o["send_read_receipts"] = sendReadReceipts;
    o["send_typing"] = sendTyping;
    o["in_app_notifications"] = inAppNotifications;
    o["enter_to_send"] = enterToSend;
    o["sounds"] = sounds;
    o["send_sound"] = sendSound;
    o["sidebar_width"] = sidebarWidth;
    o["close_to_tray"] = closeToTray;
    o["notifications_muted"] = notificationsMuted;
    o["link_previews"] = linkPreviews;
    o["system_notifications"] = systemNotifications;
    o["hide_notification_text"] = hideNotificationText;
    o["background_service"] = backgroundService;
    o["background_hint_shown"] = backgroundHintShown;
    o["media_permissions_asked"] = mediaPermissionsAsked;
    o["notify_sound"] = json::fromQString(notifySound);
    o["last_seen_version"] = optionalText(lastSeenVersion);
    o["update_checked_at"] = updateCheckedAt;
    o["skipped_update"] = json::fromQString(skippedUpdate);
    o["accent"] = accent;
    o["wallpaper"] = json::fromQString(wallpaper);
    o["wallpaper_file"] = optionalText(wallpaperFile);
    o["bubble_radius"] = bubbleRadius;
    o["show_folder_tabs"] = showFolderTabs;
    o["folders"] = std::move(folderList);
    return o;
}

// Overlays the object on the current values, so keys it lacks change nothing.
void Settings::apply(const Json &o)
{
    if (!o.is_object())
        return;
    if (const Json *value = present(o, "theme"); value && value->is_string()) {
        const QString name = json::toQString(*value);
        // An unknown name selects the system theme, whereas a value that is not a string keeps the
        // current one.
        theme = name == u"light" ? ThemeMode::light : name == u"dark" ? ThemeMode::dark : ThemeMode::system;
    }
    readReal(o, "text_scale", textScale, 0.8, 1.6);
    readText(o, "locale", locale);
    readOptionalText(o, "last_mode", lastMode);
    readOptionalText(o, "last_local_profile", lastLocalProfile);
    if (const Json *list = present(o, "online_accounts"); list && list->is_array()) {
        // A list in the file replaces the current one whole, so an empty array clears it, while a
        // missing key keeps it.
        onlineAccounts.clear();
        for (const Json &entry : *list) {
            try {
                onlineAccounts.append(OnlineAccount::fromJson(entry));
            } catch (const JsonTypeError &) {
                // An entry that names no account cannot be resumed; the others still can.
            }
        }
    }
    readOptionalText(o, "active_online_account", activeOnlineAccount);
    readText(o, "last_server", lastServer);
    readInteger(o, "auto_lock_minutes", autoLockMinutes);
    readBool(o, "send_read_receipts", sendReadReceipts);
    readBool(o, "send_typing", sendTyping);
    readBool(o, "in_app_notifications", inAppNotifications);
    readBool(o, "enter_to_send", enterToSend);
    readBool(o, "sounds", sounds);
    readBool(o, "send_sound", sendSound);
    // The limits apply on loading only: a stored width of 50 comes back as 72, and toJson writes
    // whatever the field holds.
    readReal(o, "sidebar_width", sidebarWidth, 72.0, 600.0);
    readBool(o, "close_to_tray", closeToTray);
    readBool(o, "notifications_muted", notificationsMuted);
    readBool(o, "link_previews", linkPreviews);
    readBool(o, "system_notifications", systemNotifications);
    readBool(o, "hide_notification_text", hideNotificationText);
    readBool(o, "background_service", backgroundService);
    readBool(o, "background_hint_shown", backgroundHintShown);
    readBool(o, "media_permissions_asked", mediaPermissionsAsked);
    readText(o, "notify_sound", notifySound);
    readOptionalText(o, "last_seen_version", lastSeenVersion);
    readInteger(o, "update_checked_at", updateCheckedAt);
    readText(o, "skipped_update", skippedUpdate);
    readInteger(o, "accent", accent);
    readText(o, "wallpaper", wallpaper);
    readOptionalText(o, "wallpaper_file", wallpaperFile);
    readReal(o, "bubble_radius", bubbleRadius, 4.0, 22.0);
    readBool(o, "show_folder_tabs", showFolderTabs);
    if (const Json *list = present(o, "folders"); list && list->is_array()) {
        folders.clear();
        for (const Json &entry : *list) {
            // Entries such as a bare string or number are passed over before fromJson sees them.
            if (!entry.is_object())
                continue;
            try {
                folders.append(ChatFolder::fromJson(entry));
            } catch (const JsonTypeError &) {
                // A damaged folder is dropped; the rest of the list stays.
            }
        }
    }
}

// Gives three starting folders whose ids are fixed strings. The unread folder sets both direct and
// groups, so it spans the two others and narrows them with unreadOnly. Members not named here keep
// the defaults of ChatFolder.
QList<ChatFolder> Settings::defaultFolders()
{
    return {
        ChatFolder{.id = QStringLiteral("personal"), .direct = true},
        ChatFolder{.id = QStringLiteral("groups"), .groups = true},
        ChatFolder{.id = QStringLiteral("unread"), .direct = true, .groups = true, .unreadOnly = true},
    };
}
