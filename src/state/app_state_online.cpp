// SPDX-License-Identifier: GPL-3.0-or-later
// The online sessions of AppState: opening one over its account folder, resuming stored
// accounts, closing, and the reaction to a session the server revoked.
#include "state/app_state.h"

#include "core/detach.h"
#include "core/errors.h"
#include "core/event_subscription.h"
#include "core/next_turn.h"
#include "core/time.h"
#include "data/database.h"
#include "repo/event_stream.h"
#include "repo/online/api_client.h"
#include "repo/online/online_repository.h"
#include "security/key_vault.h"
#include "security/secure_store.h"
#include "state/online_session_options.h"
#include "state/platform_services.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// What the account key function gives: 16 characters of hex digits and at most one "-", or 17
// for a negative value. A key read from the settings file is checked before it names a folder.
bool isAccountKey(const QString &key)
{
    static const QRegularExpression pattern(u"\\A[0-9a-f-]{16,17}\\z"_s);
    return pattern.match(key).hasMatch() && key.count(u'-') <= 1;
}

} // namespace

QString AppState::_tokensEntry(const QString &accountKey)
{
    return u"tokens."_s + accountKey;
}

QString AppState::_tokensText(const Tokens &tokens)
{
    return QString::fromUtf8(json::dump(tokens.toJson()));
}

QString AppState::_accountDir(const QString &accountKey) const
{
    if (!isAccountKey(accountKey))
        throw ArgumentError(u"bad_account_key"_s);
    return QDir(QDir(_dataDir).filePath(u"online"_s)).filePath(accountKey);
}

QCoro::Task<void> AppState::_openOnline(OnlineAccount account, Tokens tokens, std::optional<Json> user, bool activate)
{
    QPointer<AppState> self(this);
    const uint64_t epoch = _modeEpoch;
    const QString key = account.key();
    const QString folder = _accountDir(key);
    // A background open is dropped when online mode ended meanwhile, when the account was
    // opened by other means, or when the limit is reached.
    const auto unwanted = [this, epoch, key, activate] {
        return !activate && (epoch != _modeEpoch || session(key) || !canAddAccount());
    };
    if (unwanted())
        co_return;
    co_await _closeSession(key);
    if (!self)
        co_return;
    if (activate) {
        _closeRepoBeforeWaiting();
        // Online and local mode are never open together.
        co_await _closeLocal();
        if (!self)
            co_return;
    }
    const QString databaseKey = co_await _vault->databaseKey(u"online."_s + key);
    if (!self || unwanted())
        co_return;
    // A second open of the same account that got here first gives way to this one.
    while (activate && session(key)) {
        co_await _closeSession(key);
        if (!self)
            co_return;
    }

    auto db = AppDatabase::open(QDir(folder).filePath(u"cache.db"_s), databaseKey);
    if (user) {
        db->prepare(u"INSERT OR REPLACE INTO users(id, username, display_name, bio, created_at) VALUES(?, ?, ?, ?, ?)"_s)
            .bind(json::reqString(*user, "id"), json::reqString(*user, "username"),
                  json::reqString(*user, "display_name"), json::optString(*user, "bio").value_or(QString()),
                  _clock.nowMs())
            .run();
    }
    // The hook hands the write back to the client, which waits for it before going on.
    std::shared_ptr<SecureStore> store = _vault->store();
    ApiClient::TokenHook onTokens = [store, key](Tokens fresh) {
        return store->write(_tokensEntry(key), _tokensText(fresh));
    };
    auto api = std::make_unique<ApiClient>(account.server(), _onlineOptions().api, std::move(tokens),
                                           std::move(onTokens));
    auto *repository = new OnlineRepository(account, std::move(db), std::move(api), QDir(folder).filePath(u"files"_s),
                                            _onlineOptions().repository, this);
    repository->readReceipts = _settings.sendReadReceipts;
    repository->typingEnabled = _settings.sendTyping;
    _registerSession(key, repository);
    if (activate) {
        // Whatever became current meanwhile gives way.
        _closeRepo();
        _setRepo(repository);
    }

    const QPointer<OnlineRepository> guard(repository);
    co_await repository->start();
    if (!self || !guard)
        co_return;
    repository->setActive(isActive());
    _notify();
}

void AppState::_registerSession(const QString &accountKey, OnlineRepository *session)
{
    auto context = std::make_unique<QObject>();
    const QPointer<OnlineRepository> source(session);
    subscribe(session->events(), &EventStream::event, context.get(), [this, accountKey, source](const RepoEvent &event) {
        if (std::holds_alternative<SessionRevoked>(event)) {
            // On a later turn: closing the session ends this very subscription.
            const QPointer<AppState> self(this);
            postToEventLoop([self, accountKey] {
                if (self)
                    detach(self->_onSessionRevoked(accountKey));
            });
        } else if (const auto *incoming = std::get_if<IncomingMessage>(&event)) {
            if (source && onIncoming)
                onIncoming(*source, incoming->message);
        }
    });
    _sessions.push_back(Session{accountKey, session, std::move(context)});
    if (_calls)
        _calls->attach(*session);
}

QCoro::Task<bool> AppState::_resumeOnline(QString accountKey, bool activate)
{
    QPointer<AppState> self(this);
    const auto stored = std::find_if(_settings.onlineAccounts.cbegin(), _settings.onlineAccounts.cend(),
                                     [&](const OnlineAccount &account) { return account.key() == accountKey; });
    if (stored == _settings.onlineAccounts.cend() || !isAccountKey(accountKey))
        co_return false;
    const OnlineAccount account = *stored;
    const uint64_t epoch = _modeEpoch;
    const std::optional<QString> text = co_await _vault->store()->read(_tokensEntry(accountKey));
    if (!self || !text)
        co_return false;
    // Online mode ended while the keyring answered.
    if (!activate && epoch != _modeEpoch)
        co_return false;
    const Tokens tokens = Tokens::fromJson(json::parse(text->toUtf8()));
    co_await _openOnline(account, tokens, std::nullopt, activate);
    co_return true;
}

OnlineRepository *AppState::_takeSession(const QString &accountKey)
{
    const auto it = std::find_if(_sessions.begin(), _sessions.end(),
                                 [&](const Session &session) { return session.key == accountKey; });
    if (it == _sessions.end())
        return nullptr;
    OnlineRepository *repository = it->repo;
    if (_calls)
        _calls->detach(*repository);
    // Deleting the context drops the events already posted to it.
    _sessions.erase(it);
    if (_repo == repository)
        _closeRepoBeforeWaiting();
    return repository;
}

QCoro::Task<void> AppState::_dispose(OnlineRepository *session)
{
    if (!session)
        co_return;
    const QPointer<OnlineRepository> guard(session);
    co_await session->dispose();
    if (guard)
        guard->deleteLater();
}

QCoro::Task<void> AppState::_closeSession(QString accountKey)
{
    co_await _dispose(_takeSession(accountKey));
}

QCoro::Task<void> AppState::_closeSessions()
{
    ++_modeEpoch;
    QPointer<AppState> self(this);
    QStringList keys;
    for (const Session &session : _sessions)
        keys << session.key;
    for (const QString &key : keys) {
        co_await _closeSession(key);
        if (!self)
            co_return;
    }
}

void AppState::_endOnlineMode(AppPhase next)
{
    ++_modeEpoch;
    _settings.activeOnlineAccount.reset();
    _settings.lastMode.reset();
    _settings.save();
    _phase = next;
    _notify();
}

QCoro::Task<void> AppState::_onSessionRevoked(QString accountKey)
{
    QPointer<AppState> self(this);
    if (_moving.contains(accountKey))
        co_return;
    const bool wasCurrent = _repo && _repo == session(accountKey);
    // Taken at once, so that a second notice of the same revocation finds nothing to do.
    OnlineRepository *revoked = _takeSession(accountKey);
    if (!revoked)
        co_return;
    try {
        co_await _vault->store()->remove(_tokensEntry(accountKey));
    } catch (...) {
        // Tokens left behind are refused again at the next start, which ends here once more.
    }
    if (!self)
        co_return;
    co_await _dispose(revoked);
    if (!self)
        co_return;
    if (!wasCurrent) {
        _notify();
    } else if (_sessions.empty()) {
        _endOnlineMode(AppPhase::onlineLogin);
    } else {
        co_await switchAccount(_sessions.front().key);
    }
}
