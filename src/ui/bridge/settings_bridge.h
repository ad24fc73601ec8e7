// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "state/settings.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

// Gives QML a single AppSettings object through which views read settings and ask for changes. A
// read calls the getter, a write calls the matching setter, and bindings run again when the
// property's change signal fires. `_state` ties the bridge to the application state, while
// `_shown` is a separate Settings value kept beside it. Each property line names its getter,
// signal and, except for locale, setter, so renaming a member means renaming it there too.
class AppState;
class QQmlEngine;
class QJSEngine;

// The settings for the views: one property per setting, each with its own change signal. A write
// goes through AppState::updateSettings without waiting; a failed save is written to the debug
// output (the change stays in memory, as the state keeps it). The language changes through
// AppState::setLocale only, so it is read-only here; the accounts and folders have pages of their
// own.
class SettingsBridge : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(AppSettings)
    QML_SINGLETON
    Q_PROPERTY(QString theme READ theme WRITE setTheme NOTIFY themeChanged)
    Q_PROPERTY(double textScale READ textScale WRITE setTextScale NOTIFY textScaleChanged)
    Q_PROPERTY(QString locale READ locale NOTIFY localeChanged)
    Q_PROPERTY(QString lastServer READ lastServer WRITE setLastServer NOTIFY lastServerChanged)
    Q_PROPERTY(int autoLockMinutes READ autoLockMinutes WRITE setAutoLockMinutes NOTIFY autoLockMinutesChanged)
    Q_PROPERTY(bool sendReadReceipts READ sendReadReceipts WRITE setSendReadReceipts NOTIFY sendReadReceiptsChanged)
    Q_PROPERTY(bool sendTyping READ sendTyping WRITE setSendTyping NOTIFY sendTypingChanged)
    Q_PROPERTY(bool inAppNotifications READ inAppNotifications WRITE setInAppNotifications NOTIFY inAppNotificationsChanged)
    Q_PROPERTY(bool enterToSend READ enterToSend WRITE setEnterToSend NOTIFY enterToSendChanged)
    Q_PROPERTY(bool sounds READ sounds WRITE setSounds NOTIFY soundsChanged)
    Q_PROPERTY(bool sendSound READ sendSound WRITE setSendSound NOTIFY sendSoundChanged)
    Q_PROPERTY(double sidebarWidth READ sidebarWidth WRITE setSidebarWidth NOTIFY sidebarWidthChanged)
    Q_PROPERTY(bool closeToTray READ closeToTray WRITE setCloseToTray NOTIFY closeToTrayChanged)
    Q_PROPERTY(bool notificationsMuted READ notificationsMuted WRITE setNotificationsMuted NOTIFY notificationsMutedChanged)
    Q_PROPERTY(bool linkPreviews READ linkPreviews WRITE setLinkPreviews NOTIFY linkPreviewsChanged)
    Q_PROPERTY(bool systemNotifications READ systemNotifications WRITE setSystemNotifications NOTIFY systemNotificationsChanged)
    Q_PROPERTY(bool hideNotificationText READ hideNotificationText WRITE setHideNotificationText NOTIFY hideNotificationTextChanged)
    Q_PROPERTY(bool backgroundService READ backgroundService WRITE setBackgroundService NOTIFY backgroundServiceChanged)
    Q_PROPERTY(QString notifySound READ notifySound WRITE setNotifySound NOTIFY notifySoundChanged)
    Q_PROPERTY(QString skippedUpdate READ skippedUpdate WRITE setSkippedUpdate NOTIFY skippedUpdateChanged)
    Q_PROPERTY(qint64 accent READ accent WRITE setAccent NOTIFY accentChanged)
    Q_PROPERTY(QString wallpaper READ wallpaper WRITE setWallpaper NOTIFY wallpaperChanged)
    Q_PROPERTY(QString wallpaperFile READ wallpaperFile WRITE setWallpaperFile NOTIFY wallpaperFileChanged)
    Q_PROPERTY(double bubbleRadius READ bubbleRadius WRITE setBubbleRadius NOTIFY bubbleRadiusChanged)
    Q_PROPERTY(bool showFolderTabs READ showFolderTabs WRITE setShowFolderTabs NOTIFY showFolderTabsChanged)

public:
    // The bridge keeps a reference to state, so state has to outlive it. Because this argument is
    // required there is no default constructor, and QML gets its instance through create()
    // instead.
    explicit SettingsBridge(AppState &state, QObject *parent = nullptr);
    // The QML engine calls this once per engine, when the singleton is first needed. QML finds it
    // by its name, static form and two pointer parameters, so changing any of them breaks the
    // lookup.
    static SettingsBridge *create(QQmlEngine *, QJSEngine *);

    QString theme() const;
    void setTheme(const QString &value);
    double textScale() const;
    void setTextScale(double value);
    // No setter stands beside this getter, so a QML assignment to locale fails as a write to a
    // read-only property.
    QString locale() const;
    QString lastServer() const;
    void setLastServer(const QString &value);
    int autoLockMinutes() const;
    void setAutoLockMinutes(int value);
    bool sendReadReceipts() const;
    void setSendReadReceipts(bool value);
    bool sendTyping() const;
    void setSendTyping(bool value);
    bool inAppNotifications() const;
    void setInAppNotifications(bool value);
    bool enterToSend() const;
    void setEnterToSend(bool value);
    bool sounds() const;
    void setSounds(bool value);
    bool sendSound() const;
    void setSendSound(bool value);
    double sidebarWidth() const;
    void setSidebarWidth(double value);
    bool closeToTray() const;
    void setCloseToTray(bool value);
    bool notificationsMuted() const;
    void setNotificationsMuted(bool value);
    bool linkPreviews() const;
    void setLinkPreviews(bool value);
    bool systemNotifications() const;
    void setSystemNotifications(bool value);
    bool hideNotificationText() const;
    void setHideNotificationText(bool value);
    bool backgroundService() const;
    void setBackgroundService(bool value);
    QString notifySound() const;
    void setNotifySound(const QString &value);
    QString skippedUpdate() const;
    void setSkippedUpdate(const QString &value);
    // The 64-bit type holds values beyond a signed 32-bit int: 4294967295 stays itself here, where
    // an int would typically turn it into -1. QML sees a number, exact for whole values up to
    // 2^53.
    qint64 accent() const;
    void setAccent(qint64 value);
    QString wallpaper() const;
    void setWallpaper(const QString &value);
    QString wallpaperFile() const;
    void setWallpaperFile(const QString &value);
    double bubbleRadius() const;
    void setBubbleRadius(double value);
    bool showFolderTabs() const;
    void setShowFolderTabs(bool value);

Q_SIGNALS:
    // The signals carry no value: a binding told of a change calls the getter again. The getter
    // must therefore already return the new value when its signal is emitted, or the view keeps
    // showing the old one.
    void themeChanged();
    void textScaleChanged();
    void localeChanged();
    void lastServerChanged();
    void autoLockMinutesChanged();
    void sendReadReceiptsChanged();
    void sendTypingChanged();
    void inAppNotificationsChanged();
    void enterToSendChanged();
    void soundsChanged();
    void sendSoundChanged();
    void sidebarWidthChanged();
    void closeToTrayChanged();
    void notificationsMutedChanged();
    void linkPreviewsChanged();
    void systemNotificationsChanged();
    void hideNotificationTextChanged();
    void backgroundServiceChanged();
    void notifySoundChanged();
    void skippedUpdateChanged();
    void accentChanged();
    void wallpaperChanged();
    void wallpaperFileChanged();
    void bubbleRadiusChanged();
    void showFolderTabsChanged();

private:
    void _sync();
    // Takes an edit to apply to a Settings rather than a finished Settings, so a caller can touch
    // one field and leave the others alone. The function is held by value and can outlive the
    // caller's scope, which matters for anything it captures by reference.
    void _update(std::function<void(Settings &)> change);

    AppState &_state;
    // Settings::memory() gives the member a value before the constructor body runs. Holding it by
    // value needs the complete type, hence the include above, while the AppState reference manages
    // with a forward declaration.
    Settings _shown = Settings::memory();
};
