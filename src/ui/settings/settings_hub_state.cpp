// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings_hub_state.h"

#include "config.h"
#include "core/detach.h"
#include "i18n.h"
#include "repo/messenger_repository.h"
#include "settings_choice.h"
#include "settings_guard.h"
#include "state/app_state.h"
#include "ui/bridge/ui_host.h"
#include "ui/bridge/ui_services.h"

#include <cmath>

using namespace Qt::StringLiterals;

// Shows account, language and text size values read from AppState and its repository, and turns
// the page's actions into AppState calls. refresh(), also run by the constructors, refills the
// account list. The account and profile actions emit closeRequested first and then go on through a
// QPointer to the AppState instead of this object. Text size writes are detached, while the
// language flow waits for its dialog and reports a failure through settings_kit::guard.
SettingsHubState::SettingsHubState(QObject *parent) : MyProfileState(nullptr, parent)
{
    refresh();
}

SettingsHubState::SettingsHubState(AppState &app, QObject *parent) : MyProfileState(&app, parent)
{
    refresh();
}

SettingsHubState::~SettingsHubState() = default;

void SettingsHubState::refresh()
{
    _accounts.refresh(app());
}

QString SettingsHubState::statusKey() const
{
    if (!hasRepo())
        return {};
    const MessengerRepository *repo = app()->repo();
    // Tested before the connection, which matters only online; there, any state other than
    // ConnectionStatus::online reads as connecting.
    if (!repo->isOnline())
        return u"mode_local"_s;
    return repo->connection() == ConnectionStatus::online ? u"status_online_lower"_s : u"status_connecting"_s;
}

QString SettingsHubState::usernameLine() const
{
    return isOnline() ? u"@"_s + app()->repo()->me().username : QString();
}

QString SettingsHubState::languageLabel() const
{
    // Any locale other than "ru", and a missing AppState, reads as English.
    return app() && app()->settings().locale == u"ru"_s ? u"Русский"_s : u"English"_s;
}

double SettingsHubState::textScale() const
{
    return app() ? app()->settings().textScale : 1.0;
}

bool SettingsHubState::defaultScale() const
{
    // The exact comparison holds because snapTextScale() gives precisely 1.0 for 100 %, as 10 /
    // 10.
    return textScale() == 1.0;
}

QString SettingsHubState::percentText() const
{
    // Rounded because 1.1 * 100 comes out slightly above 110 in binary floating point.
    return QString::number(std::lround(textScale() * 100)) + u'%';
}

QString SettingsHubState::version() const
{
    return appVersion();
}

double SettingsHubState::snapTextScale(double value)
{
    const double snapped = std::round(value * 10) / 10;
    // 1.26 becomes 12.6, then 13, then 1.3; 1.75 rounds to 1.8 and is clamped to 1.6.
    return std::clamp(snapped, 0.8, 1.6);
}

void SettingsHubState::switchAccount(const QString &accountKey)
{
    if (!app() || !isOnline())
        return;
    // This test and the session test come before closeRequested, so choosing the current account
    // or one without a session leaves the hub open.
    for (const SettingsAccountsModel::Entry &entry : _accounts.entries()) {
        if (entry.key == accountKey && entry.current)
            return;
    }
    if (!app()->session(accountKey))
        return;
    // Taken before the signal, since closing the hub may destroy this object. The AppState is also
    // the guard's owner, so a failed switch can still be shown after the hub is gone.
    const QPointer<AppState> state = app();
    Q_EMIT closeRequested();
    if (state)
        settings_kit::runGuarded(state, state->switchAccount(accountKey));
}

void SettingsHubState::addAccount()
{
    if (!app())
        return;
    if (!app()->canAddAccount()) {
        if (UiHost *host = ui_services::host())
            host->showInfo(::tr(u"error_account_limit"_s, {{u"n"_s, AppState::accountLimit}}));
        return;
    }
    const QPointer<AppState> state = app();
    Q_EMIT closeRequested();
    if (state)
        state->addAccount();
}

void SettingsHubState::switchProfile()
{
    if (!app() || isOnline())
        return;
    const QPointer<AppState> state = app();
    Q_EMIT closeRequested();
    if (state)
        state->showLocalProfiles();
}

void SettingsHubState::chooseLanguage()
{
    // Needs no runGuarded, because the flow wraps its setLocale() call in guard itself.
    detach(chooseLanguageFlow());
}

QCoro::Task<void> SettingsHubState::chooseLanguageFlow()
{
    const QPointer<SettingsHubState> self(this);
    if (!app())
        co_return;
    const QString current = app()->settings().locale;
    QList<settings_kit::Option> options;
    options.append({u"ru"_s, u"Русский"_s});
    options.append({u"en"_s, u"English"_s});
    const QString title = ::tr(u"language"_s);
    const std::optional<QVariant> picked = co_await settings_kit::choose(title, current, options);
    // The page may have closed or the AppState gone while the dialog was open, so app() is asked
    // again.
    if (!self || !picked || !app())
        co_return;
    const QString code = picked->toString();
    const QPointer<QObject> owner(self.data());
    co_await settings_kit::guard(owner, app()->setLocale(code));
}

void SettingsHubState::setDefaultScale(bool on)
{
    // Switching off must store something other than 1.0, or defaultScale() would stay true; 1.1 is
    // the next tenth up.
    if (app())
        app()->updateSettingsDetached([on](Settings &s) { s.textScale = on ? 1.0 : 1.1; });
}

void SettingsHubState::setTextScale(double value)
{
    if (!app())
        return;
    const double snapped = snapTextScale(value);
    // Values within one tenth, such as 1.12 and 1.14, both snap to 1.1 and cause no further write
    // once that is stored.
    if (snapped == app()->settings().textScale)
        return;
    app()->updateSettingsDetached([snapped](Settings &s) { s.textScale = snapped; });
}
