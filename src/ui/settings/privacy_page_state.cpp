// SPDX-License-Identifier: GPL-3.0-or-later
#include "privacy_page_state.h"

#include "i18n.h"
#include "repo/messenger_repository.h"
#include "security/app_lock.h"
#include "settings_choice.h"
#include "settings_guard.h"
#include "state/app_state.h"
#include "ui/bridge/ui_host.h"
#include "ui/bridge/ui_services.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

// Turns the page's switches and dialogs into AppState calls; values are read from AppState or the
// repository on each call, and this class keeps no copy. togglePin and chooseAutoLock start
// coroutine flows through settings_kit::runGuarded, so an exception ends as a notice on the host.
// After each dialog the flows check that the page and the AppState still exist before they go on.
// The receipt and typing switches need no dialog and write detached.
PrivacyPageState::PrivacyPageState(QObject *parent) : MyProfileState(nullptr, parent) { }

PrivacyPageState::PrivacyPageState(AppState &app, QObject *parent) : MyProfileState(&app, parent) { }

bool PrivacyPageState::isValidPin(const QString &pin)
{
    // Static, so the pattern is built once. "0420" passes, "123" is too short and "12 34" fails on
    // the space.
    static const QRegularExpression rule(u"^[0-9]{4,12}$"_s);
    return rule.match(pin).hasMatch();
}

QList<int> PrivacyPageState::autoLockChoices()
{
    return {0, 1, 5, 15, 60};
}

QString PrivacyPageState::autoLockLabel(int minutes)
{
    if (minutes == 0)
        return ::tr(u"immediately"_s);
    // For 15 the text minutes_n is looked up with n = 15, so the translation decides where the
    // number stands.
    return ::tr(u"minutes_n"_s, {{u"n"_s, minutes}});
}

bool PrivacyPageState::storageEncrypted() const
{
    return hasRepo() && repository()->storageEncrypted();
}

bool PrivacyPageState::pinEnabled() const
{
    return app() && app()->pinEnabled();
}

int PrivacyPageState::autoLockMinutes() const
{
    // 0 is both the stored value for locking immediately and the fallback without an AppState, so
    // the label reads "immediately" in either case.
    return app() ? app()->settings().autoLockMinutes : 0;
}

bool PrivacyPageState::readReceipts() const
{
    return app() && app()->settings().sendReadReceipts;
}

bool PrivacyPageState::typingIndicator() const
{
    return app() && app()->settings().sendTyping;
}

void PrivacyPageState::togglePin(bool on)
{
    settings_kit::runGuarded(this, togglePinFlow(on));
}

void PrivacyPageState::chooseAutoLock()
{
    settings_kit::runGuarded(this, chooseAutoLockFlow());
}

void PrivacyPageState::lockNow()
{
    if (app())
        app()->lockNow();
}

void PrivacyPageState::setReadReceipts(bool on)
{
    // app() is used without a test of its own, so this relies on isOnline() being false when there
    // is no AppState.
    if (isOnline())
        app()->updateSettingsDetached([on](Settings &s) { s.sendReadReceipts = on; });
}

void PrivacyPageState::setTypingIndicator(bool on)
{
    if (isOnline())
        app()->updateSettingsDetached([on](Settings &s) { s.sendTyping = on; });
}

QCoro::Task<void> PrivacyPageState::togglePinFlow(bool on)
{
    const QPointer<PrivacyPageState> self(this);
    const QPointer<AppState> state = app();
    UiHost *host = ui_services::host();
    if (!state || !host)
        co_return;
    if (on) {
        const PromptRequest first{.title = ::tr(u"set_pin"_s), .hint = ::tr(u"pin_rules"_s), .maxLength = 12, .obscure = true};
        const std::optional<QString> pin = co_await host->promptText(first);
        if (!self || !state || !pin)
            co_return;
        // Checked before the repeat prompt, so a PIN that breaks the rules ends the flow without a
        // second question; maxLength limits only the upper end.
        if (!isValidPin(*pin)) {
            host->showInfo(::tr(u"pin_rules"_s));
            co_return;
        }
        const PromptRequest repeat{.title = ::tr(u"repeat_pin"_s), .maxLength = 12, .obscure = true};
        const std::optional<QString> again = co_await host->promptText(repeat);
        if (!self || !state)
            co_return;
        // A cancelled repeat is a different answer, not a way out.
        if (again != pin) {
            host->showInfo(::tr(u"pin_mismatch"_s));
            co_return;
        }
        co_await state->setPin(*pin);
    } else {
        const PromptRequest current{.title = ::tr(u"enter_pin"_s), .maxLength = 12, .obscure = true};
        const std::optional<QString> pin = co_await host->promptText(current);
        if (!self || !state || !pin)
            co_return;
        // The current PIN must verify before removePin() is reached; a cancelled prompt has
        // already returned, so pin holds a value here.
        const bool right = co_await state->appLock().verify(*pin);
        if (!self || !state)
            co_return;
        if (!right) {
            host->showInfo(::tr(u"pin_wrong"_s));
            co_return;
        }
        co_await state->removePin();
    }
    // A cancelled, invalid or wrong entry returns earlier and a failing setPin() or removePin()
    // throws past this line, so the signal follows only a completed change.
    if (self)
        Q_EMIT changed();
}

QCoro::Task<void> PrivacyPageState::chooseAutoLockFlow()
{
    const QPointer<PrivacyPageState> self(this);
    const QPointer<AppState> state = app();
    if (!state)
        co_return;
    QList<settings_kit::Option> options;
    for (const int minutes : autoLockChoices())
        options.append({minutes, autoLockLabel(minutes)});
    const QString title = ::tr(u"auto_lock"_s);
    // Matched against the option values to mark a row; a stored delay outside the choices, such as
    // 7, marks none.
    const QVariant current = state->settings().autoLockMinutes;
    const std::optional<QVariant> picked = co_await settings_kit::choose(title, current, options);
    if (!self || !state || !picked)
        co_return;
    const int minutes = picked->toInt();
    const std::function<void(Settings &)> store = [minutes](Settings &s) { s.autoLockMinutes = minutes; };
    // Awaited, unlike the two online switches, so a failed write travels up to runGuarded and is
    // shown.
    co_await state->updateSettings(store);
}
