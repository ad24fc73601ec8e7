// SPDX-License-Identifier: GPL-3.0-or-later
#include "repo/online/online_repository.h"

#include "core/detach.h"
#include "core/errors.h"
#include "core/json.h"
#include "core/time.h"
#include "crypto/e2ee.h"
#include "data/chat_store.h"
#include "data/database.h"
#include "data/store_reader.h"
#include "repo/event_stream.h"
#include "repo/online/api_client.h"
#include "repo/online/call_frame_stream.h"
#include "repo/online/remote_objects.h"


using namespace std::chrono_literals;

// Ties one account's local database, REST client and websocket together. start() opens the
// websocket and runs the bootstrap beside it; pushed events, the key upload and timed outbox
// flushes take turns on _chain, while typing, presence and call frames bypass it. Coroutines hold
// a Self pointer and test it after an await, because the object may be gone or disposed by then.
// dispose() stops the sources first, then drains the chain, and closes the database last. _clock
// is initialised from _options, so _options must stay declared before it.
OnlineRepository::OnlineRepository(OnlineAccount account, std::unique_ptr<AppDatabase> db,
                                   std::unique_ptr<ApiClient> api, QString filesDir, OnlineRepositoryOptions options,
                                   QObject *parent)
    : MessengerRepository(parent),
      _account(std::move(account)),
      _db(std::move(db)),
      _api(std::move(api)),
      _filesDir(std::move(filesDir)),
      _options(std::move(options)),
      _clock(_options.clock ? *_options.clock : Clock::system()),
      _events(new EventStream(this)),
      _callFrames(new CallFrameStream(this))
{
    _store = std::make_unique<ChatStore>(*_db, _clock);
    _reader = std::make_unique<StoreReader>(_db->attacher());
    _e2ee = std::make_unique<E2ee>(*_db, _clock);
    _flushTimer.setSingleShot(true);
    connect(&_flushTimer, &QTimer::timeout, this, [this] {
        // The timer only queues the flush; it runs once the tasks already on the chain are done.
        if (!_disposed)
            detach(_locked([this] { return _flushOutbox(); }));
    });
    _bootstrapTimer.setSingleShot(true);
    connect(&_bootstrapTimer, &QTimer::timeout, this, [this] {
        if (!_disposed)
            detach(_bootstrap());
    });
    _rt = std::make_unique<Realtime>(_account.server(), _realtimeCallbacks(), _options.realtime);
}

OnlineRepository::~OnlineRepository()
{
    // Destroying without a finished dispose(): aborting the replies below resumes suspended
    // coroutines right here, and they must find the object disposed while every member lives.
    _disposed = true;
    _chain.close();
    _stopTimers();
    if (_api)
        _api->close();
}

void OnlineRepository::_stopTimers()
{
    _flushTimer.stop();
    _bootstrapTimer.stop();
    for (auto &entry : _deliveredTimers)
        entry.second->stop();
}

RealtimeCallbacks OnlineRepository::_realtimeCallbacks()
{
    RealtimeCallbacks callbacks;
    callbacks.tokenSource = [this] { return _freshToken(); };
    callbacks.cursorSource = [this] { return _eventCursor(); };
    // The inner lambda copies the event because the chain may run it long after this callback has
    // returned.
    callbacks.onEvent = [this](Json event) { return _locked([this, event] { return _handleEvent(event); }); };
    callbacks.onTyping = [this](QString chatId, QString userId) {
        // Typing under my own id, as from another device of this account, is not reported.
        if (userId != meId())
            _emit(TypingEvent{chatId, userId});
    };
    callbacks.onPresence = [this](QString userId, bool online, std::optional<QDateTime> lastSeen) {
        Presence presence;
        presence.online = online;
        presence.lastSeen = lastSeen;
        // A push may lack the last-seen time and says nothing about approx, so both are filled
        // from the cache. If 12:00 is cached and a push says offline without a time, 12:00 stays.
        if (const auto cached = _presenceCache.find(userId); cached != _presenceCache.end()) {
            if (!presence.lastSeen)
                presence.lastSeen = cached->second.first.lastSeen;
            presence.approx = cached->second.first.approx;
        }
        _setPresence(userId, presence);
    };
    callbacks.onCall = [this](Json frame) { _callFrames->emitFrame(frame); };
    callbacks.onStatus = [this](ConnectionStatus status) {
        _connection = status;
        _emit(ConnectionChanged{status});
    };
    // Messages queued while offline go out as soon as the websocket has caught up.
    callbacks.onSynced = [this] { _scheduleFlush(0ms); };
    return callbacks;
}

QCoro::Task<void> OnlineRepository::start()
{
    if (_disposed)
        throw StateError(QStringLiteral("disposed"));
    _rt->start();
    // Detached, so start() finishes without waiting for the network; failures are dealt with
    // inside _bootstrap().
    detach(_bootstrap());
    co_return;
}

QCoro::Task<void> OnlineRepository::dispose()
{
    if (_disposed)
        co_return;
    // Set before the first await, so a second dispose() returns at once, without waiting for the
    // first to finish, and _live() already fails for coroutines that resume meanwhile.
    _disposed = true;
    const Self self(this);
    _stopTimers();
    co_await _rt->stop();
    if (!self)
        co_return;
    _callFrames->close();
    _chain.close();
    // Aborting the replies first lets a flush stuck in a long upload give up at once; its
    // outbox row stays, so nothing is lost.
    _api->close();
    // A task already on the chain may still use the database, so closing it has to wait for the
    // last one.
    co_await _chain.drained();
    if (!self)
        co_return;
    _events->close();
    _reader->close();
    _db->close();
}

void OnlineRepository::setActive(bool active)
{
    if (active == _active)
        return;
    _active = active;
    _rt->sendPresence(active);
}

void OnlineRepository::kick()
{
    if (!_disposed)
        _rt->kick();
}

bool OnlineRepository::connected() const
{
    return _rt->connected();
}

bool OnlineRepository::sendCall(const Json &frame)
{
    return !_disposed && _rt->sendCall(frame);
}

UserProfile OnlineRepository::me() const
{
    // After dispose() the database may be closed, so the profile is then built from the account
    // alone, with the username as display name. The same happens while the user is not stored yet.
    if (!_disposed) {
        if (auto stored = _store->getUser(meId()))
            return *stored;
    }
    UserProfile profile;
    profile.id = _account.userId();
    profile.username = _account.username();
    profile.displayName = _account.username();
    return profile;
}

bool OnlineRepository::storageEncrypted() const
{
    return _db->encrypted();
}

void OnlineRepository::_emit(const RepoEvent &event)
{
    _events->emitEvent(event);
}

void OnlineRepository::_setPresence(const QString &userId, const Presence &presence)
{
    _presenceCache[userId] = {presence, _clock.monotonicMs()};
    _emit(PresenceChanged{userId});
}

int64_t OnlineRepository::_eventCursor()
{
    if (_disposed)
        return 0;
    bool ok = false;
    // A missing or non-numeric value fails the conversion and yields 0, the same as a cursor that
    // was never stored.
    const int64_t cursor = _db->getMeta(QStringLiteral("event_cursor")).value_or(QString()).toLongLong(&ok);
    return ok ? cursor : 0;
}

QDateTime OnlineRepository::_now() const
{
    return _clock.now();
}

QCoro::Task<std::optional<QString>> OnlineRepository::_freshToken()
{
    const Self self(this);
    try {
        // The answer is dropped; the request shows whether the server still accepts the session.
        // The token is read only afterwards, so one replaced during the request is handed out in
        // its new form. Only a 401 reports the session as revoked; other API or network errors
        // just give no token.
        co_await _api->get(QStringLiteral("/api/v1/me"));
    } catch (const ApiException &e) {
        if (e.status() == 401 && _live(self))
            self->_emit(SessionRevoked{});
        co_return std::nullopt;
    } catch (const NetworkException &) {
        co_return std::nullopt;
    }
    if (!_live(self) || !_api->tokens())
        co_return std::nullopt;
    co_return _api->tokens()->access;
}

QCoro::Task<void> OnlineRepository::_bootstrap()
{
    const Self self(this);
    std::exception_ptr failure;
    try {
        const Json account = co_await _api->get(QStringLiteral("/api/v1/me"));
        if (!_live(self))
            co_return;
        // The upload limit has its own try block, so a failure here does not stop the settings,
        // keys and chats below.
        try {
            const Json info = co_await _api->get(QStringLiteral("/api/v1/info"));
            const Json &limit = json::member(info, "max_upload_bytes");
            if (_live(self))
                if (const std::optional<int64_t> bytes = readUploadLimit(limit))
                    _maxUploadRegular = *bytes;
        } catch (...) {
            // The limit keeps its default.
        }
        if (!_live(self))
            co_return;
        _putUser(json::reqObject(account, "user"));
        _applyServerSettings(json::member(account, "settings"));
        _uploadLegacyAvatar(json::reqObject(account, "user"));
        const auto ensureKeys = [this] { return _ensureKeys(); };
        // Key work runs on the chain so that it cannot interleave with events or flushes. Waiting
        // for it is possible only because _bootstrap() itself is not a chain task.
        co_await _locked(ensureKeys);
        if (!_live(self))
            co_return;
        co_await _syncChats();
        if (!_live(self))
            co_return;
        _emit(ChatsChanged{});
        _scheduleFlush(0ms);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!_live(self))
        co_return;
    // Sorted by type only after the liveness check. A network failure tries the whole bootstrap
    // again after bootstrapRetry, 15 seconds by default; a 401 reports the session as revoked, and
    // other API errors set no timer.
    try {
        std::rethrow_exception(failure);
    } catch (const NetworkException &) {
        _bootstrapTimer.start(_options.bootstrapRetry);
    } catch (const ApiException &e) {
        if (e.status() == 401)
            _emit(SessionRevoked{});
    }
}

void OnlineRepository::_applyServerSettings(const Json &settings)
{
    if (!settings.is_object())
        return;
    // A missing privacy value keeps the old one, whereas missing cloud password fields reset
    // theirs to false and empty.
    if (const auto privacy = json::optString(settings, "last_seen_privacy"))
        _lastSeenPrivacy = *privacy;
    _cloudPasswordSet = json::isExactlyTrue(settings, "cloud_password");
    _cloudPasswordHint = json::optString(settings, "cloud_password_hint").value_or(QString());
}

QCoro::Task<void> OnlineRepository::_ensureKeys()
{
    const Self self(this);
    const QString keysPath = QStringLiteral("/api/v1/keys");
    // Both are needed: the mark says the server has the keys, initialized() that this database
    // does. Otherwise the identity is uploaded below.
    if (_db->getMeta(QStringLiteral("keys_uploaded")) == QStringLiteral("1") && _e2ee->initialized()) {
        const Json count = co_await _api->get(QStringLiteral("/api/v1/keys/count"));
        // With 19 one-time prekeys left new ones go up; with 20 nothing is sent. self is tested
        // first because the next step uses members.
        if (!self || json::reqInt(count, "one_time_prekeys") >= 20)
            co_return;
        QCoro::Task<Json> upload = _api->put(keysPath, _e2ee->replenish());
        co_await std::move(upload);
        co_return;
    }
    QCoro::Task<Json> upload = _api->put(keysPath, _e2ee->ensureIdentity());
    co_await std::move(upload);
    // Marked only after the upload succeeded, so a failed one is repeated by the next bootstrap. A
    // disposed object may still write this, as dispose() closes the database only after the chain
    // has drained.
    if (self)
        _db->setMeta(QStringLiteral("keys_uploaded"), QStringLiteral("1"));
}
