// SPDX-License-Identifier: GPL-3.0-or-later
#include "advanced_page_state.h"

#include "config.h"
#include "core/detach.h"
#include "core/errors.h"
#include "i18n.h"
#include "repo/online/online_repository.h"
#include "state/app_state.h"
#include "ui/bridge/ui_host.h"
#include "ui/bridge/ui_services.h"

using namespace Qt::StringLiterals;

// Reads and writes the two switches of the advanced page and moves the online account to a new
// server address. The switches go straight to the app's settings, while moveServerFlow prompts for
// an address and hands it to moveAccountTo. That function is free of the page and reports through
// the host, so it can finish after the page has gone.
QCoro::Task<void> moveAccountTo(QPointer<AppState> state, UiHost *host, QString address)
{
    if (!state || !host)
        co_return;
    try {
        normalizeServerUrl(address);
    } catch (const FormatError &) {
        host->showInfo(::tr(u"error_bad_url"_s));
        co_return;
    }
    try {
        co_await state->moveServer(address);
    } catch (const RepositoryException &e) {
        host->showInfo(::tr(e.code()));
        co_return;
    } catch (...) {
        host->showError(std::current_exception());
        co_return;
    }
    host->showInfo(::tr(u"move_server_done"_s));
}

AdvancedPageState::AdvancedPageState(QObject *parent) : MyProfileState(nullptr, parent) { }

AdvancedPageState::AdvancedPageState(AppState &app, QObject *parent) : MyProfileState(&app, parent) { }

bool AdvancedPageState::closeToTray() const
{
    // Without an app state the switch reads as off.
    return app() && app()->settings().closeToTray;
}

bool AdvancedPageState::linkPreviews() const
{
    return app() && app()->settings().linkPreviews;
}

QString AdvancedPageState::serverAddress() const
{
    // The cast gives null for a repository that is not online, and for none at all, so both yield
    // an empty address.
    const auto *online = qobject_cast<const OnlineRepository *>(repository());
    return online ? online->account().server() : QString();
}

void AdvancedPageState::setCloseToTray(bool on)
{
    // The lambda holds the value itself, not a reference, because the detached update may outlive
    // this call.
    if (app())
        app()->updateSettingsDetached([on](Settings &s) { s.closeToTray = on; });
}

void AdvancedPageState::setLinkPreviews(bool on)
{
    if (app())
        app()->updateSettingsDetached([on](Settings &s) { s.linkPreviews = on; });
}

void AdvancedPageState::moveServer()
{
    detach(moveServerFlow());
}

QCoro::Task<void> AdvancedPageState::moveServerFlow()
{
    // The page can be destroyed while the prompt is open, so it is watched here and checked after
    // the await. State and host are held as locals for the same reason.
    const QPointer<AdvancedPageState> self(this);
    const QPointer<AppState> state = app();
    UiHost *host = ui_services::host();
    const QString current = serverAddress();
    // An empty address means there is no online account to move, so no prompt appears.
    if (!state || !host || current.isEmpty())
        co_return;
    const PromptRequest ask{.title = ::tr(u"move_server"_s), .hint = u"https://chat.example.org"_s, .initial = current};
    const std::optional<QString> answer = co_await host->promptText(ask);
    if (!self || !answer || answer->trimmed().isEmpty())
        co_return;
    co_await moveAccountTo(state, host, *answer);
}
