// SPDX-License-Identifier: GPL-3.0-or-later
#include "drawer_state.h"

#include "chat_row_text.h"
#include "config.h"
#include "core/detach.h"
#include "i18n.h"
#include "repo/messenger_repository.h"
#include "repo/online/online_repository.h"
#include "state/app_state.h"
#include "theme_toggle.h"
#include "ui/bridge/ui_host.h"
#include "ui/settings/account_rows.h"
#include "ui/bridge/ui_services.h"
#include "ui/bridge/ui_task.h"
#include "ui/chat/message_values.h"

#include <QDebug>

namespace {

QVariantMap accountEntry(const AccountRow &row)
{
    return {
        {QStringLiteral("key"), row.key},
        {QStringLiteral("name"), row.profile.displayName},
        {QStringLiteral("avatar"), QVariant::fromValue(userAvatar(row.profile))},
        {QStringLiteral("userId"), row.profile.id},
        {QStringLiteral("emojiStatus"), row.profile.emojiStatus},
    };
}

} // namespace

DrawerState::DrawerState(QObject *parent) : QObject(parent)
{
    _watch(ui_services::state());
}

DrawerState::DrawerState(AppState &app, QObject *parent) : QObject(parent)
{
    _watch(&app);
}

DrawerState::~DrawerState() = default;

void DrawerState::_watch(AppState *app)
{
    _app = app;
    if (!app)
        return;
    connect(app, &AppState::changed, this, [this] {
        Q_EMIT accountsChanged();
        Q_EMIT themeChanged();
        // Accounts come and go: their counts are asked again, each shown once it is known.
        detach(loadUnread());
    });
}

MessengerRepository *DrawerState::_current() const
{
    return _app ? _app->repo() : nullptr;
}

bool DrawerState::onlineMode() const
{
    MessengerRepository *repo = _current();
    return repo && repo->isOnline();
}

QString DrawerState::myName() const
{
    MessengerRepository *repo = _current();
    return repo ? repo->me().displayName : QString();
}

ChatAvatar DrawerState::myAvatar() const
{
    MessengerRepository *repo = _current();
    return repo ? userAvatar(repo->me()) : ChatAvatar();
}

QString DrawerState::myUserId() const
{
    MessengerRepository *repo = _current();
    return repo ? repo->meId() : QString();
}

bool DrawerState::hasEmojiStatus() const
{
    MessengerRepository *repo = _current();
    return repo && !repo->me().emojiStatus.isEmpty();
}

QVariantList DrawerState::otherAccounts() const
{
    QVariantList out;
    for (const AccountRow &row : accountRows(_app)) {
        if (row.current)
            continue;
        out.append(accountEntry(row));
        if (out.size() == 2)
            break;
    }
    return out;
}

QVariantList DrawerState::accounts() const
{
    QVariantList out;
    for (const AccountRow &row : accountRows(_app)) {
        QVariantMap entry = accountEntry(row);
        const std::optional<int> unread = row.current ? std::nullopt : unreadOf(row.key);
        entry.insert(QStringLiteral("current"), row.current);
        entry.insert(QStringLiteral("tappable"), !row.current);
        const int count = unread.value_or(-1);
        entry.insert(QStringLiteral("unread"), count);
        entry.insert(QStringLiteral("badgeText"), count > 0 ? chat_row_text::railBadgeText(count) : QString());
        out.append(entry);
    }
    return out;
}

void DrawerState::setExpanded(bool on)
{
    if (on == _expanded)
        return;
    _expanded = on;
    Q_EMIT expandedChanged();
}

bool DrawerState::themeIsDark() const
{
    return _app && theme_toggle::isDark(_app->settings());
}

bool DrawerState::canLock() const
{
    return _app && _app->pinEnabled();
}

QString DrawerState::version() const
{
    return appVersion();
}

std::optional<int> DrawerState::unreadOf(const QString &accountKey) const
{
    const auto it = _unread.constFind(accountKey);
    if (it == _unread.cend())
        return std::nullopt;
    return *it;
}

void DrawerState::refresh()
{
    setExpanded(false);
    // Counts of an earlier opening are not shown again: each row waits for its fresh one.
    _unread.clear();
    Q_EMIT accountsChanged();
    detach(loadUnread());
}

QCoro::Task<void> DrawerState::loadUnread()
{
    const QPointer<DrawerState> self(this);
    const QPointer<AppState> app = _app;
    if (!app)
        co_return;
    const uint64_t generation = ++_generation;
    QList<QPointer<OnlineRepository>> sessions;
    for (OnlineRepository *session : app->sessions()) {
        if (session != app->repo())
            sessions.append(session);
    }
    for (const QPointer<OnlineRepository> &session : std::as_const(sessions)) {
        if (!session)
            continue;
        const QString key = session->account().key();
        try {
            const int unread = co_await session->totalUnread();
            if (!self || generation != _generation)
                co_return;
            _unread.insert(key, unread);
            Q_EMIT accountsChanged();
        } catch (const std::exception &e) {
            if (!self)
                co_return;
            qDebug().noquote() << QStringLiteral("drawer: unread of an account: ") + QString::fromUtf8(e.what());
        }
    }
}

void DrawerState::switchAccount(const QString &accountKey)
{
    if (!_app)
        return;
    OnlineRepository *current = qobject_cast<OnlineRepository *>(_current());
    if (current && current->account().key() == accountKey)
        return;
    runUiTask(_app->switchAccount(accountKey), this);
}

bool DrawerState::addAccount()
{
    if (!_app)
        return false;
    if (_app->addAccount())
        return true;
    if (UiHost *host = ui_services::host())
        host->showInfo(::tr(QStringLiteral("error_account_limit"), {{QStringLiteral("n"), AppState::accountLimit}}));
    return false;
}

void DrawerState::toggleNight(bool on)
{
    if (!_app)
        return;
    const ThemeMode mode = on ? ThemeMode::dark : ThemeMode::light;
    const auto storeTheme = [mode](Settings &s) { s.theme = mode; };
    runUiTask(_app->updateSettings(storeTheme), this);
}

void DrawerState::lock()
{
    if (_app)
        _app->lockNow();
}

void DrawerState::logout()
{
    if (_app && onlineMode())
        runUiTask(_app->logoutOnline(false), this);
}

void DrawerState::switchProfile()
{
    if (_app && !onlineMode())
        _app->showLocalProfiles();
}

void DrawerState::applyEmojiStatus(const QVariant &value)
{
    MessengerRepository *repo = _current();
    if (!repo || !value.isValid() || value.isNull())
        return;
    ProfileChange change;
    change.emojiStatus = value.toString();
    runUiTask(repo->updateProfile(change), this);
}
