// SPDX-License-Identifier: GPL-3.0-or-later
#include "server_security_state.h"

#include "core/detach.h"
#include "i18n.h"
#include "repo/online/online_repository.h"
#include "settings_choice.h"
#include "settings_guard.h"
#include "state/app_state.h"
#include "ui/bridge/ui_host.h"
#include "ui/bridge/ui_services.h"

using namespace Qt::StringLiterals;

namespace {

// Fresh values from the server; a failure keeps what the repository held.
QCoro::Task<void> refreshQuietly(QPointer<ServerSecurityState> page, QPointer<OnlineRepository> repo)
{
    // QCoro tasks start running at once, so repo is still the object refresh() has just tested
    // when it is used here.
    try {
        co_await repo->refreshServerSettings();
    } catch (...) {
        // The refresh was not asked for by the user, so its failure ends without a notice or a
        // signal.
        co_return;
    }
    // The page may be gone by the time the server answers.
    if (page)
        Q_EMIT page->changed();
}

} // namespace

ServerSecurityState::ServerSecurityState(QObject *parent) : MyProfileState(nullptr, parent)
{
    // Called from this body because a virtual call made in the base constructor would not reach
    // this class's override.
    refresh();
}

ServerSecurityState::ServerSecurityState(AppState &app, QObject *parent) : MyProfileState(&app, parent)
{
    refresh();
}

QStringList ServerSecurityState::lastSeenChoices()
{
    // Each value is also the tail of a translation key, "contacts" giving privacy_contacts, so a
    // new choice needs a matching text.
    return {u"everybody"_s, u"contacts"_s, u"nobody"_s};
}

QString ServerSecurityState::lastSeenLabel(const QString &value)
{
    // lastSeenPrivacy() is empty without an online repository; that gives an empty label instead
    // of a lookup of the bare key "privacy_".
    return value.isEmpty() ? QString() : ::tr(u"privacy_"_s + value);
}

OnlineRepository *ServerSecurityState::_online() const
{
    // The cast gives null both for a missing repository and for one of another type, so callers
    // need a single test.
    return qobject_cast<OnlineRepository *>(repository());
}

bool ServerSecurityState::_stillOn(const QPointer<OnlineRepository> &repo) const
{
    // Covers a repository that was deleted, one that is no longer current, and one still current
    // but disposed. The null test must come first: after a deletion _online() may be null too, the
    // two would compare equal and isDisposed() would be called on null.
    return repo && _online() == repo.data() && !repo->isDisposed();
}

void ServerSecurityState::refresh()
{
    OnlineRepository *repo = _online();
    // Repeated calls for the same repository start no second request. As a QPointer, _refreshed
    // turns null when its repository is destroyed, so a new one that happens to get the same
    // address is still refreshed.
    if (!repo || repo == _refreshed.data())
        return;
    // Set before the request starts, so a refresh() arriving while it runs is already turned away.
    _refreshed = repo;
    detach(refreshQuietly(this, repo));
}

QString ServerSecurityState::lastSeenPrivacy() const
{
    const OnlineRepository *repo = _online();
    return repo ? repo->lastSeenPrivacy() : QString();
}

bool ServerSecurityState::cloudPasswordSet() const
{
    const OnlineRepository *repo = _online();
    return repo && repo->cloudPasswordSet();
}

QString ServerSecurityState::cloudPasswordHint() const
{
    const OnlineRepository *repo = _online();
    return repo ? repo->cloudPasswordHint() : QString();
}

void ServerSecurityState::chooseLastSeen()
{
    settings_kit::runGuarded(this, lastSeenFlow());
}

void ServerSecurityState::cloud()
{
    settings_kit::runGuarded(this, cloudFlow());
}

QCoro::Task<void> ServerSecurityState::lastSeenFlow()
{
    const QPointer<ServerSecurityState> self(this);
    const QPointer<OnlineRepository> repo = _online();
    if (!repo)
        co_return;
    QList<settings_kit::Option> options;
    for (const QString &value : lastSeenChoices())
        options.append({value, lastSeenLabel(value)});
    const QString title = ::tr(u"last_seen_who"_s);
    const QVariant current = repo->lastSeenPrivacy();
    const std::optional<QVariant> picked = co_await settings_kit::choose(title, current, options);
    // Another account may have become current while the dialog was open; without _stillOn the
    // choice would go to an account the page no longer shows.
    if (!self || !_stillOn(repo) || !picked)
        co_return;
    co_await repo->setLastSeenPrivacy(picked->toString());
    if (self)
        Q_EMIT changed();
}

QCoro::Task<std::optional<QString>> ServerSecurityState::newPasswordFlow()
{
    const QPointer<ServerSecurityState> self(this);
    UiHost *host = ui_services::host();
    if (!host)
        co_return std::nullopt;
    const PromptRequest first{.title = ::tr(u"cloud_password_new"_s), .hint = ::tr(u"password_rules"_s), .obscure = true};
    const std::optional<QString> password = co_await host->promptText(first);
    if (!self || !password || password->isEmpty())
        co_return std::nullopt;
    const PromptRequest repeat{.title = ::tr(u"cloud_password_repeat"_s), .obscure = true};
    const std::optional<QString> again = co_await host->promptText(repeat);
    if (!self)
        co_return std::nullopt;
    // Both sides are optionals, so a cancelled repeat differs from any entered password and also
    // ends in the mismatch notice.
    if (again != password) {
        host->showInfo(::tr(u"passwords_mismatch"_s));
        co_return std::nullopt;
    }
    co_return password;
}

// Takes one of two paths: with no password set it asks for a new one and a hint, otherwise a sheet
// offers change or remove and the current password is asked for before either. The page and the
// repository are tested again after each step that waits for the user, so an account switch midway
// ends the flow without a write.
QCoro::Task<void> ServerSecurityState::cloudFlow()
{
    const QPointer<ServerSecurityState> self(this);
    const QPointer<OnlineRepository> repo = _online();
    UiHost *host = ui_services::host();
    if (!repo || !host)
        co_return;
    if (!repo->cloudPasswordSet()) {
        const std::optional<QString> password = co_await newPasswordFlow();
        if (!self || !_stillOn(repo) || !password)
            co_return;
        const PromptRequest hintPrompt{
            .title = ::tr(u"cloud_password_hint"_s), .hint = ::tr(u"cloud_password_hint_desc"_s), .maxLength = 64};
        const std::optional<QString> hint = co_await host->promptText(hintPrompt);
        if (!self || !_stillOn(repo))
            co_return;
        // Cancelling the hint prompt does not cancel the flow: the password is set with an empty
        // hint. Trimming turns " my cat " into "my cat".
        co_await repo->setCloudPassword(*password, hint.value_or(QString()).trimmed());
        if (!self)
            co_return;
        host->showInfo(::tr(u"cloud_password_enabled"_s));
        Q_EMIT changed();
        co_return;
    }

    QList<SheetItem> items;
    items.append(SheetItem{.key = u"change"_s, .title = ::tr(u"cloud_password_change"_s), .icon = u"edit"_s});
    items.append(SheetItem{.key = u"remove"_s, .title = ::tr(u"cloud_password_disable"_s), .icon = u"delete"_s, .danger = true});
    const std::optional<QString> action = co_await host->sheet(items);
    if (!self || !_stillOn(repo) || !action)
        co_return;
    // Used twice: as help in the prompt for the current password and as the starting text when a
    // new hint is asked for.
    const QString storedHint = repo->cloudPasswordHint();
    PromptRequest currentPrompt{.title = ::tr(u"cloud_password_current"_s), .obscure = true};
    if (!storedHint.isEmpty())
        currentPrompt.hint = ::tr(u"hint_n"_s, {{u"hint"_s, storedHint}});
    const std::optional<QString> current = co_await host->promptText(currentPrompt);
    if (!self || !_stillOn(repo) || !current || current->isEmpty())
        co_return;
    // The sheet has just two keys, so whatever is not "remove" is "change".
    if (*action == u"remove"_s) {
        co_await repo->removeCloudPassword(*current);
    } else {
        const std::optional<QString> password = co_await newPasswordFlow();
        if (!self || !_stillOn(repo) || !password)
            co_return;
        const PromptRequest hintPrompt{.title = ::tr(u"cloud_password_hint"_s), .initial = storedHint, .maxLength = 64};
        const std::optional<QString> hint = co_await host->promptText(hintPrompt);
        if (!self || !_stillOn(repo))
            co_return;
        // The current password goes along as a third argument, which the first-time call above
        // leaves out.
        co_await repo->setCloudPassword(*password, hint.value_or(QString()).trimmed(), *current);
    }
    if (self)
        Q_EMIT changed();
}
