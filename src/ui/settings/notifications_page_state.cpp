// SPDX-License-Identifier: GPL-3.0-or-later
#include "notifications_page_state.h"

#include "core/detach.h"
#include "settings_guard.h"
#include "state/app_state.h"
#include "ui/bridge/ui_services.h"
#include "ui/desktop/app_sound.h"
#include "ui/desktop/sounds.h"
#include "ui/home/home_services.h"

// Backs a settings page whose option getters read the live AppState settings, while each switch
// setter hands a one-field change to _write, so no option is cached here. AppState::changed is
// forwarded as this object's changed, which makes the bindings read again. Samples go straight to
// the player, and the tone dialog pairs previewTone with finishTone, which stores a known tone and
// then puts the stored one back into the player. Without an AppState the option getters return
// false or an empty string and writes are dropped.
NotificationsPageState::NotificationsPageState(QObject *parent)
    : QObject(parent), _app(ui_services::state()), _sounds(home_services::installed().soundOptions)
{
    if (_app)
        connect(_app, &AppState::changed, this, &NotificationsPageState::changed);
}

NotificationsPageState::NotificationsPageState(AppState &app, Sounds *sounds, QObject *parent)
    : QObject(parent), _app(&app), _sounds(sounds)
{
    connect(&app, &AppState::changed, this, &NotificationsPageState::changed);
}

bool NotificationsPageState::muted() const
{
    return _app && _app->settings().notificationsMuted;
}

bool NotificationsPageState::systemNotifications() const
{
    return _app && _app->settings().systemNotifications;
}

bool NotificationsPageState::hideText() const
{
    return _app && _app->settings().hideNotificationText;
}

bool NotificationsPageState::sounds() const
{
    return _app && _app->settings().sounds;
}

QString NotificationsPageState::notifySound() const
{
    return _app ? _app->settings().notifySound : QString();
}

bool NotificationsPageState::sendSound() const
{
    return _app && _app->settings().sendSound;
}

bool NotificationsPageState::inAppNotifications() const
{
    return _app && _app->settings().inAppNotifications;
}

QStringList NotificationsPageState::tones() const
{
    return notifyTones();
}

// The setters' lambdas capture their value by copy, so a detached update never depends on a
// setter's argument still being alive.
void NotificationsPageState::_write(std::function<void(Settings &)> change)
{
    if (_app)
        _app->updateSettingsDetached(std::move(change));
}

void NotificationsPageState::setMuted(bool on)
{
    _write([on](Settings &s) { s.notificationsMuted = on; });
}

void NotificationsPageState::setSystemNotifications(bool on)
{
    _write([on](Settings &s) { s.systemNotifications = on; });
}

void NotificationsPageState::setHideText(bool on)
{
    _write([on](Settings &s) { s.hideNotificationText = on; });
}

void NotificationsPageState::setSounds(bool on)
{
    _write([on](Settings &s) { s.sounds = on; });
    // The sample starts without waiting for the write, and only when switching on; without a
    // player the setting is still written.
    if (on && _sounds)
        detach(_sounds->playSample(AppSound::notify));
}

void NotificationsPageState::setSendSound(bool on)
{
    _write([on](Settings &s) { s.sendSound = on; });
    if (on && _sounds)
        detach(_sounds->playSample(AppSound::sent));
}

void NotificationsPageState::setInAppNotifications(bool on)
{
    _write([on](Settings &s) { s.inAppNotifications = on; });
}

void NotificationsPageState::previewTone(const QString &tone)
{
    if (_sounds)
        detach(_sounds->preview(tone));
}

void NotificationsPageState::finishTone(const QVariant &answer)
{
    std::optional<QString> tone;
    // Only a real string counts: a number such as 3, which toString() would turn into "3", leaves
    // tone empty just as a dismissed dialog does.
    if (answer.isValid() && !answer.isNull() && answer.typeId() == QMetaType::QString)
        tone = answer.toString();
    settings_kit::runGuarded(this, finishToneFlow(tone));
}

QCoro::Task<void> NotificationsPageState::finishToneFlow(std::optional<QString> tone)
{
    // The page or the AppState can be destroyed during the co_await below, so both are held in
    // QPointers and tested again after it.
    const QPointer<NotificationsPageState> self(this);
    const QPointer<AppState> app = _app;
    if (!app)
        co_return;
    std::exception_ptr failure;
    // An unknown name is dropped here instead of being stored, but the flow still goes on to reset
    // the player.
    if (tone && notifyTones().contains(*tone)) {
        const QString chosen = *tone;
        const std::function<void(Settings &)> store = [chosen](Settings &s) { s.notifySound = chosen; };
        try {
            co_await app->updateSettings(store);
        } catch (...) {
            // Kept until the end, so that the player is reset even when saving fails; the rethrow
            // then lets runGuarded report it.
            failure = std::current_exception();
        }
    }
    // A previewed tone that was not saved must not stay in the player.
    if (self && app && _sounds)
        _sounds->setNotifyTone(app->settings().notifySound);
    if (failure)
        std::rethrow_exception(failure);
}
