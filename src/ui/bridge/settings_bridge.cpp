// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/bridge/settings_bridge.h"

#include "core/detach.h"
#include "state/app_state.h"
#include "ui/bridge/ui_services.h"

#include <QDebug>

#include <cmath>
#include <utility>

namespace {

// Offers the settings to QML as properties with a change signal each. The getters read _shown, a
// copy of the state's settings. A setter leaves that copy alone: it wraps its change in a
// function, which _update() sends through saveLogged() to AppState::updateSettings(). When the
// state announces a change, _sync() replaces the copy and emits signals for the properties that
// differ, so a new value reaches the views by way of the state and not straight from the setter.
ThemeMode themeFromName(const QString &name)
{
    if (name == u"light")
        return ThemeMode::light;
    if (name == u"dark")
        return ThemeMode::dark;
    // Any other text, an empty one included, falls back to the system theme.
    return ThemeMode::system;
}

// Runs detached, with no caller to catch an exception, so a failed save ends here as a debug line.
// The change is taken by value and therefore lives in the coroutine for as long as the update
// takes.
QCoro::Task<void> saveLogged(AppState &state, std::function<void(Settings &)> change)
{
    try {
        co_await state.updateSettings(std::move(change));
    } catch (const std::exception &e) {
        qDebug().noquote() << "settings: save:" << e.what();
    }
}

} // namespace

SettingsBridge::SettingsBridge(AppState &state, QObject *parent) : QObject(parent), _state(state)
{
    connect(&_state, &AppState::changed, this, &SettingsBridge::_sync);
    // The first copy is taken without signals: bindings read their starting values from it, and
    // _sync() reports only what differs later.
    _shown = _state.settings();
}

SettingsBridge *SettingsBridge::create(QQmlEngine *, QJSEngine *)
{
    // A new object without a parent, which the QML engine owns, unlike the shared dialog host. The
    // state must have been installed in ui_services before QML first uses this singleton.
    return new SettingsBridge(*ui_services::state());
}

// The change travels as a function rather than as a whole Settings, so a setter writes its own
// field and cannot put back older values of the others from _shown. The task is detached: the
// setter returns without learning how the save went.
void SettingsBridge::_update(std::function<void(Settings &)> change)
{
    detach(saveLogged(_state, std::move(change)));
}

void SettingsBridge::_sync()
{
    // The new copy is in place before the first signal goes out, so a binding that reads several
    // properties sees them all from the same settings.
    const Settings before = std::exchange(_shown, _state.settings());
    // Fields without a signal here, such as folders or lastSeenVersion, are refreshed in _shown
    // silently.
    if (before.theme != _shown.theme)
        Q_EMIT themeChanged();
    // Exact comparison of doubles is enough, because an untouched value is copied and not
    // calculated anew.
    if (before.textScale != _shown.textScale)
        Q_EMIT textScaleChanged();
    if (before.locale != _shown.locale)
        Q_EMIT localeChanged();
    if (before.lastServer != _shown.lastServer)
        Q_EMIT lastServerChanged();
    if (before.autoLockMinutes != _shown.autoLockMinutes)
        Q_EMIT autoLockMinutesChanged();
    if (before.sendReadReceipts != _shown.sendReadReceipts)
        Q_EMIT sendReadReceiptsChanged();
    if (before.sendTyping != _shown.sendTyping)
        Q_EMIT sendTypingChanged();
    if (before.inAppNotifications != _shown.inAppNotifications)
        Q_EMIT inAppNotificationsChanged();
    if (before.enterToSend != _shown.enterToSend)
        Q_EMIT enterToSendChanged();
    if (before.sounds != _shown.sounds)
        Q_EMIT soundsChanged();
    if (before.sendSound != _shown.sendSound)
        Q_EMIT sendSoundChanged();
    if (before.sidebarWidth != _shown.sidebarWidth)
        Q_EMIT sidebarWidthChanged();
    if (before.closeToTray != _shown.closeToTray)
        Q_EMIT closeToTrayChanged();
    if (before.notificationsMuted != _shown.notificationsMuted)
        Q_EMIT notificationsMutedChanged();
    if (before.linkPreviews != _shown.linkPreviews)
        Q_EMIT linkPreviewsChanged();
    if (before.systemNotifications != _shown.systemNotifications)
        Q_EMIT systemNotificationsChanged();
    if (before.hideNotificationText != _shown.hideNotificationText)
        Q_EMIT hideNotificationTextChanged();
    if (before.backgroundService != _shown.backgroundService)
        Q_EMIT backgroundServiceChanged();
    if (before.notifySound != _shown.notifySound)
        Q_EMIT notifySoundChanged();
    if (before.skippedUpdate != _shown.skippedUpdate)
        Q_EMIT skippedUpdateChanged();
    if (before.accent != _shown.accent)
        Q_EMIT accentChanged();
    if (before.wallpaper != _shown.wallpaper)
        Q_EMIT wallpaperChanged();
    if (before.wallpaperFile != _shown.wallpaperFile)
        Q_EMIT wallpaperFileChanged();
    if (before.bubbleRadius != _shown.bubbleRadius)
        Q_EMIT bubbleRadiusChanged();
    if (before.showFolderTabs != _shown.showFolderTabs)
        Q_EMIT showFolderTabsChanged();
}

QString SettingsBridge::theme() const
{
    return themeModeName(_shown.theme);
}

void SettingsBridge::setTheme(const QString &value)
{
    // Converted up front, so the stored setting is one of the three modes whatever text QML
    // passed.
    const ThemeMode mode = themeFromName(value);
    _update([mode](Settings &s) { s.theme = mode; });
}

double SettingsBridge::textScale() const
{
    return _shown.textScale;
}

void SettingsBridge::setTextScale(double value)
{
    // Sliders step by tenths; 0.8 + 3 * 0.1 must store 1.1, not 1.1000000000000001.
    const double snapped = std::round(value * 10) / 10;
    _update([snapped](Settings &s) { s.textScale = snapped; });
}

QString SettingsBridge::locale() const
{
    return _shown.locale;
}

QString SettingsBridge::lastServer() const
{
    return _shown.lastServer;
}

void SettingsBridge::setLastServer(const QString &value)
{
    // The text is captured by value: the update may still be running after the caller's string is
    // gone.
    _update([value](Settings &s) { s.lastServer = value; });
}

int SettingsBridge::autoLockMinutes() const
{
    return _shown.autoLockMinutes;
}

void SettingsBridge::setAutoLockMinutes(int value)
{
    _update([value](Settings &s) { s.autoLockMinutes = value; });
}

bool SettingsBridge::sendReadReceipts() const
{
    return _shown.sendReadReceipts;
}

void SettingsBridge::setSendReadReceipts(bool value)
{
    _update([value](Settings &s) { s.sendReadReceipts = value; });
}

bool SettingsBridge::sendTyping() const
{
    return _shown.sendTyping;
}

void SettingsBridge::setSendTyping(bool value)
{
    _update([value](Settings &s) { s.sendTyping = value; });
}

bool SettingsBridge::inAppNotifications() const
{
    return _shown.inAppNotifications;
}

void SettingsBridge::setInAppNotifications(bool value)
{
    _update([value](Settings &s) { s.inAppNotifications = value; });
}

bool SettingsBridge::enterToSend() const
{
    return _shown.enterToSend;
}

void SettingsBridge::setEnterToSend(bool value)
{
    _update([value](Settings &s) { s.enterToSend = value; });
}

bool SettingsBridge::sounds() const
{
    return _shown.sounds;
}

// AppWindow::_syncSounds() combines this flag with notificationsMuted: sounds are enabled when
// this one is on and the other is off.
void SettingsBridge::setSounds(bool value)
{
    _update([value](Settings &s) { s.sounds = value; });
}

bool SettingsBridge::sendSound() const
{
    return _shown.sendSound;
}

void SettingsBridge::setSendSound(bool value)
{
    _update([value](Settings &s) { s.sendSound = value; });
}

double SettingsBridge::sidebarWidth() const
{
    return _shown.sidebarWidth;
}

void SettingsBridge::setSidebarWidth(double value)
{
    // Stored as it comes, without the rounding that textScale and bubbleRadius get.
    _update([value](Settings &s) { s.sidebarWidth = value; });
}

bool SettingsBridge::closeToTray() const
{
    return _shown.closeToTray;
}

void SettingsBridge::setCloseToTray(bool value)
{
    _update([value](Settings &s) { s.closeToTray = value; });
}

bool SettingsBridge::notificationsMuted() const
{
    return _shown.notificationsMuted;
}

// Leaves the stored sounds flag alone, so unmuting brings back whatever was chosen there.
void SettingsBridge::setNotificationsMuted(bool value)
{
    _update([value](Settings &s) { s.notificationsMuted = value; });
}

bool SettingsBridge::linkPreviews() const
{
    return _shown.linkPreviews;
}

void SettingsBridge::setLinkPreviews(bool value)
{
    _update([value](Settings &s) { s.linkPreviews = value; });
}

bool SettingsBridge::systemNotifications() const
{
    return _shown.systemNotifications;
}

void SettingsBridge::setSystemNotifications(bool value)
{
    _update([value](Settings &s) { s.systemNotifications = value; });
}

bool SettingsBridge::hideNotificationText() const
{
    return _shown.hideNotificationText;
}

void SettingsBridge::setHideNotificationText(bool value)
{
    _update([value](Settings &s) { s.hideNotificationText = value; });
}

bool SettingsBridge::backgroundService() const
{
    return _shown.backgroundService;
}

void SettingsBridge::setBackgroundService(bool value)
{
    _update([value](Settings &s) { s.backgroundService = value; });
}

QString SettingsBridge::notifySound() const
{
    return _shown.notifySound;
}

// The name is stored unchecked here and reaches Sounds::setNotifyTone() through
// AppWindow::_syncSounds().
void SettingsBridge::setNotifySound(const QString &value)
{
    _update([value](Settings &s) { s.notifySound = value; });
}

QString SettingsBridge::skippedUpdate() const
{
    return _shown.skippedUpdate;
}

void SettingsBridge::setSkippedUpdate(const QString &value)
{
    _update([value](Settings &s) { s.skippedUpdate = value; });
}

// 64 bits wide because the default, 0xFF3390EC, lies above 0x7FFFFFFF, the largest signed 32-bit
// value, and would turn negative in an int.
qint64 SettingsBridge::accent() const
{
    return _shown.accent;
}

void SettingsBridge::setAccent(qint64 value)
{
    _update([value](Settings &s) { s.accent = value; });
}

QString SettingsBridge::wallpaper() const
{
    return _shown.wallpaper;
}

void SettingsBridge::setWallpaper(const QString &value)
{
    _update([value](Settings &s) { s.wallpaper = value; });
}

QString SettingsBridge::wallpaperFile() const
{
    // QML sees an unset file as an empty string; setWallpaperFile() translates the other way.
    return _shown.wallpaperFile.value_or(QString());
}

void SettingsBridge::setWallpaperFile(const QString &value)
{
    std::optional<QString> file;
    // An empty string clears the setting, so the optional never holds an empty path set from here.
    if (!value.isEmpty())
        file = value;
    _update([file](Settings &s) { s.wallpaperFile = file; });
}

double SettingsBridge::bubbleRadius() const
{
    return _shown.bubbleRadius;
}

void SettingsBridge::setBubbleRadius(double value)
{
    // Snaps to steps of 2 counted from 4, with halves rounded away from zero: 15 gives 5.5 steps,
    // rounded to 6, and is stored as 16, while 8.9 gives 2.45 steps and becomes 8. This sets the
    // grid, not the limits: 2 stays 2.
    const double snapped = 4 + 2 * std::round((value - 4) / 2);
    _update([snapped](Settings &s) { s.bubbleRadius = snapped; });
}

bool SettingsBridge::showFolderTabs() const
{
    return _shown.showFolderTabs;
}

void SettingsBridge::setShowFolderTabs(bool value)
{
    // Switches the flag alone; the folder list itself stays stored as it was.
    _update([value](Settings &s) { s.showFolderTabs = value; });
}
