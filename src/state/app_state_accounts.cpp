// SPDX-License-Identifier: GPL-3.0-or-later
// The account operations of AppState: sign-in and registration, adding and switching accounts,
// signing out, moving to another server address and opening a chat from a notification.
#include "state/app_state.h"

#include "config.h"
#include "core/errors.h"
#include "repo/online/api_client.h"
#include "repo/online/online_auth.h"
#include "repo/online/online_repository.h"
#include "security/key_vault.h"
#include "security/secure_store.h"
#include "state/online_session_options.h"

#include <QDir>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The server forgets the device of these tokens; nothing of it is kept here. Best effort.
QCoro::Task<void> logOutDevice(QString server, Tokens tokens, ApiClientOptions options)
{
    ApiClient client(server, std::move(options), std::move(tokens));
    try {
        co_await client.post(u"/api/v1/auth/logout"_s);
    } catch (const std::exception &) {
    }
    client.close();
}

} // namespace

QCoro::Task<void> AppState::loginOnline(QString server, QString username, QString password,
                                        std::optional<QString> cloudPassword, QString displayName, bool registering)
{
    QPointer<AppState> self(this);
    const QString address = normalizeServerUrl(server);
    LoginRequest request{address,       std::move(username),    std::move(password), deviceName(),
                         std::move(cloudPassword), std::move(displayName), registering};
    const LoginResult login = co_await OnlineAuth::login(std::move(request), _onlineOptions().api);
    if (!self)
        co_return;
    const OnlineAccount &account = login.account;
    const QString key = account.key();

    // Earlier sign-ins of the same user on the same server: their sessions give way to this one.
    QStringList replaced;
    for (const OnlineAccount &stored : std::as_const(_settings.onlineAccounts)) {
        if (stored.userId() == account.userId() && stored.server() == account.server() && stored.key() != key)
            replaced << stored.key();
    }
    const auto stays = std::count_if(_sessions.cbegin(), _sessions.cend(), [&](const Session &session) {
        return session.key != key && !replaced.contains(session.key);
    });
    if (_addingAccount && stays >= accountLimit) {
        // The server registered the device already: it must not stay there unused.
        co_await logOutDevice(address, login.tokens, _onlineOptions().api);
        throw RepositoryException(u"error_account_limit"_s);
    }
    try {
        for (const QString &old : std::as_const(replaced)) {
            co_await _closeSession(old);
            if (!self)
                co_return;
            co_await _vault->store()->remove(_tokensEntry(old));
            if (!self)
                co_return;
        }
        co_await _vault->store()->write(_tokensEntry(key), _tokensText(login.tokens));
        if (!self)
            co_return;
        _settings.onlineAccounts.removeIf([&](const OnlineAccount &stored) {
            return stored.userId() == account.userId() && stored.server() == account.server();
        });
        _settings.onlineAccounts.append(account);
        _settings.activeOnlineAccount = key;
        _settings.lastServer = address;
        _settings.lastMode = u"online"_s;
        _settings.save();
        _addingAccount = false;
        co_await _openOnline(account, login.tokens, login.user, true);
    } catch (...) {
        // A replaced session may have been the current one.
        if (self)
            _leaveEmptyHome();
        throw;
    }
}

bool AppState::addAccount()
{
    if (!canAddAccount())
        return false;
    _addingAccount = true;
    _phase = AppPhase::onlineLogin;
    _notify();
    return true;
}

void AppState::_rememberActive(const QString &accountKey)
{
    _settings.activeOnlineAccount = accountKey;
    _settings.lastMode = u"online"_s;
    _settings.save();
}

QCoro::Task<void> AppState::switchAccount(QString accountKey)
{
    OnlineRepository *target = session(accountKey);
    if (!target || _repo == target)
        co_return;
    _closeRepo();
    _setRepo(target);
    _rememberActive(accountKey);
    _notify();
}

QCoro::Task<void> AppState::logoutOnline(bool wipe)
{
    QPointer<AppState> self(this);
    auto *current = qobject_cast<OnlineRepository *>(_repo.data());
    if (!current)
        co_return;
    const QString key = current->account().key();
    try {
        co_await current->logout();
        if (!self)
            co_return;
        co_await _closeSession(key);
        if (!self)
            co_return;
        co_await _vault->store()->remove(_tokensEntry(key));
        if (!self)
            co_return;
        if (wipe) {
            // The key goes after the folder: a file left behind stays readable.
            QDir folder(_accountDir(key));
            if (folder.exists() && !folder.removeRecursively())
                throw FileError(u"cannot remove "_s + folder.path());
            co_await _vault->store()->remove(u"dbkey.online."_s + key);
            if (!self)
                co_return;
            _settings.onlineAccounts.removeIf([&](const OnlineAccount &stored) { return stored.key() == key; });
        }
        if (_sessions.empty()) {
            _endOnlineMode(AppPhase::welcome);
            co_return;
        }
        _settings.save();
        co_await switchAccount(_sessions.front().key);
    } catch (...) {
        if (self)
            _leaveEmptyHome();
        throw;
    }
}

QCoro::Task<void> AppState::moveServer(QString newAddress)
{
    QPointer<AppState> self(this);
    auto *current = qobject_cast<OnlineRepository *>(_repo.data());
    if (!current)
        co_return;
    const QString key = current->account().key();
    // Both clients now hold the same refresh token: a refusal the old session meets meanwhile
    // must not delete the pair the move is about to store.
    _moving.insert(key);
    try {
        co_await _moveServer(current->account(), normalizeServerUrl(newAddress));
    } catch (...) {
        if (self)
            _moving.remove(key);
        throw;
    }
    if (self)
        _moving.remove(key);
}

QCoro::Task<void> AppState::_moveServer(OnlineAccount account, QString address)
{
    QPointer<AppState> self(this);
    const QString key = account.key();
    const std::optional<QString> stored = co_await _vault->store()->read(_tokensEntry(key));
    if (!self)
        co_return;
    if (!stored)
        throw RepositoryException(u"error_session"_s);
    ApiClient probe(address, _onlineOptions().api, Tokens::fromJson(json::parse(stored->toUtf8())));
    Json answer;
    try {
        answer = co_await probe.get(u"/api/v1/me"_s);
    } catch (const ApiException &e) {
        probe.close();
        throw RepositoryException(e.status() == 401 ? u"error_move_not_found"_s : u"error_server"_s);
    } catch (...) {
        probe.close();
        throw;
    }
    probe.close();
    if (!self)
        co_return;
    if (json::reqString(json::reqObject(answer, "user"), "id") != account.userId())
        throw RepositoryException(u"error_move_other_account"_s);
    // The check may have renewed the pair.
    if (probe.tokens()) {
        co_await _vault->store()->write(_tokensEntry(key), _tokensText(*probe.tokens()));
        if (!self)
            co_return;
    }
    const OnlineAccount moved = account.movedTo(address);
    const auto entry = std::find_if(_settings.onlineAccounts.begin(), _settings.onlineAccounts.end(),
                                    [&](const OnlineAccount &stored) { return stored.key() == key; });
    if (entry != _settings.onlineAccounts.end())
        *entry = moved;
    _settings.lastServer = address;
    _settings.save();
    try {
        co_await _closeSession(key);
        if (!self)
            co_return;
        // From here on a refusal is the new session's own.
        _moving.remove(key);
        const bool reopened = co_await _resumeOnline(key, true);
        if (self && !reopened)
            throw RepositoryException(u"error_session"_s);
    } catch (...) {
        if (self)
            _leaveEmptyHome();
        throw;
    }
}

QCoro::Task<void> AppState::openFromNotification(QString accountKey, QString chatId)
{
    QPointer<AppState> self(this);
    if (accountKey.isEmpty()) {
        // A local-mode toast: never handed to an online account.
        if (_repo && !_repo->isOnline())
            setChatToOpen(chatId);
        co_return;
    }
    if (session(accountKey)) {
        co_await switchAccount(accountKey);
    } else {
        // Its session is not open (yet): open it, then hand over the chat.
        bool opened = false;
        try {
            opened = co_await _resumeOnline(accountKey, true);
        } catch (...) {
            if (self)
                _leaveEmptyHome();
            throw;
        }
        if (!self || !opened)
            co_return;
        _rememberActive(accountKey);
    }
    if (self && _repo && _repo == session(accountKey))
        setChatToOpen(chatId);
}
