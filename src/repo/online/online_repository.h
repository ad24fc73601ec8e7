// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/serial_queue.h"
#include "core/shared_task.h"
#include "repo/messenger_repository.h"
#include "repo/repo_event.h"
#include "repo/online/message_ingest.h"
#include "repo/online/online_account.h"
#include "repo/online/realtime.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <utility>

class ApiClient;
class AppDatabase;
class CallFrameStream;
class ChatStore;
class StoreReader;
class Clock;
class E2ee;
struct PushedEvent;
struct RemoteChat;

// The product's delays; tests scale them down.
struct OnlineRepositoryOptions
{
    RealtimeOptions realtime;
    std::chrono::milliseconds bootstrapRetry{std::chrono::seconds(15)};
    std::chrono::milliseconds flushRetry{std::chrono::seconds(10)};
    std::chrono::milliseconds deliveredDelay{std::chrono::milliseconds(400)};
    const Clock *clock = nullptr; // the system clock when none
};

// The repository of one signed-in server account: an encrypted local cache kept in step with
// the server through REST and the websocket, a persistent outbox, and end-to-end encryption of
// direct chats for every device of their members.
//
// Pushed events, outbox flushes, the storing of fetched pages, message edits and the key upload
// run one at a time on one task chain. After dispose() the chain takes no new work, timers and
// continuations stop at their next check, and the database is closed once the chain drained.
class OnlineRepository : public MessengerRepository
{
    Q_OBJECT

public:
    OnlineRepository(OnlineAccount account, std::unique_ptr<AppDatabase> db, std::unique_ptr<ApiClient> api,
                     QString filesDir, OnlineRepositoryOptions options = {}, QObject *parent = nullptr);
    ~OnlineRepository() override;

    const OnlineAccount &account() const { return _account; }
    AppDatabase &database() const { return *_db; }
    ChatStore &store() const { return *_store; }
    E2ee &e2ee() const { return *_e2ee; }
    ApiClient &api() const { return *_api; }
    const QString &filesDir() const { return _filesDir; }

    // Lifecycle
    QCoro::Task<void> start();
    QCoro::Task<void> dispose();
    bool isDisposed() const { return _disposed; }
    void setActive(bool active);
    bool active() const { return _active; }
    // Reconnects the websocket now when it is waiting to.
    void kick();
    bool connected() const;
    CallFrameStream *callFrames() const { return _callFrames; }
    bool sendCall(const Json &frame);

    bool readReceipts = true;
    bool typingEnabled = true;
    QString lastSeenPrivacy() const { return _lastSeenPrivacy; }
    bool cloudPasswordSet() const { return _cloudPasswordSet; }
    QString cloudPasswordHint() const { return _cloudPasswordHint; }

    // State
    EventStream *events() const override { return _events; }
    ConnectionStatus connection() const override { return _connection; }
    bool isOnline() const override { return true; }
    UserProfile me() const override;
    QString meId() const override { return _account.userId(); }
    bool storageEncrypted() const override;
    int64_t maxUploadBytes() const override { return _maxUploadRegular; }

    // Chats
    QCoro::Task<QList<Chat>> listChats(bool archived = false) override;
    QCoro::Task<std::optional<Chat>> getChat(QString chatId) override;
    QCoro::Task<Chat> openDirect(QString userId) override;
    QCoro::Task<Chat> openSaved() override;
    std::optional<QString> directChatWith(const QString &userId) override;
    QCoro::Task<Chat> createGroup(QString title, QStringList memberIds) override;
    QCoro::Task<void> renameGroup(QString chatId, QString title) override;
    QCoro::Task<void> addMembers(QString chatId, QStringList userIds) override;
    QCoro::Task<void> removeMember(QString chatId, QString userId) override;
    QCoro::Task<void> setChatPrefs(QString chatId, ChatPrefsChange change) override;
    QCoro::Task<void> markRead(QString chatId) override;
    std::optional<QString> draft(const QString &chatId) override;
    QCoro::Task<void> saveDraft(QString chatId, QString text) override;
    QCoro::Task<int> totalUnread() override;

    // Messages
    QCoro::Task<QList<Message>> loadMessages(QString chatId, int limit,
                                             std::optional<int64_t> beforeSeq = std::nullopt) override;
    QCoro::Task<std::optional<Message>> getMessage(QString messageId) override;
    QCoro::Task<void> sendText(QString chatId, QString text, std::optional<QString> replyToId) override;
    QCoro::Task<void> sendFiles(QString chatId, QList<PickedFile> files, SendFilesOptions options = {}) override;
    QCoro::Task<void> forward(QString messageId, QString toChatId) override;
    QCoro::Task<void> editMessage(QString messageId, QString text) override;
    QCoro::Task<void> deleteMessage(QString messageId) override;
    QCoro::Task<void> deleteForMe(QStringList messageIds) override;
    QCoro::Task<void> retry(QString messageId) override;
    QCoro::Task<void> toggleReaction(QString messageId, QString emoji) override;
    QCoro::Task<void> setPinned(QString messageId, bool pinned) override;
    QCoro::Task<QList<Message>> pinnedMessages(QString chatId) override;
    QCoro::Task<QList<Message>> searchMessages(QString query, std::optional<QString> chatId = std::nullopt) override;
    QCoro::Task<QList<Message>> sharedMessages(QString chatId, SharedKind kind) override;
    QCoro::Task<QSet<QDate>> messageDays(QString chatId) override;
    QCoro::Task<std::optional<QString>> firstMessageOn(QString chatId, QDate day) override;
    QCoro::Task<std::optional<int>> countSince(QString chatId, QDateTime since) override;
    QCoro::Task<QString> attachmentPath(Attachment attachment) override;
    QCoro::Task<std::optional<LinkPreview>> linkPreview(QString url) override;

    // Users
    QCoro::Task<std::optional<UserProfile>> getUser(QString userId) override;
    QCoro::Task<QList<UserProfile>> searchUsers(QString query) override;
    QCoro::Task<QList<UserProfile>> contacts() override;
    QCoro::Task<std::optional<Presence>> presence(QString userId) override;
    std::optional<Presence> cachedPresence(const QString &userId) override;
    QCoro::Task<void> loadPresence(QStringList userIds) override;
    void notifyTyping(const QString &chatId) override;
    QCoro::Task<void> updateProfile(ProfileChange change) override;
    QCoro::Task<QList<AvatarInfo>> listAvatars(QString userId) override;
    QCoro::Task<std::optional<QString>> avatarFile(QString userId, AvatarInfo info) override;
    QCoro::Task<void> deleteAvatar(QString avatarId) override;

    // Devices, verification and account security
    // One device of a peer as its safety-number screen lists it.
    struct SafetyNumber
    {
        int deviceNumber = 0;
        QString number; // 60 digits
        bool verified = false;
    };
    // The account's devices as the server lists them ("id", "name", "device_number", ...).
    QCoro::Task<QList<Json>> listDevices();
    QCoro::Task<void> revokeDevice(QString deviceId);
    // Every known device of the user, in device-number order.
    QCoro::Task<QList<SafetyNumber>> safetyNumbers(QString userId);
    // Also acknowledges a changed identity of that device.
    void setVerified(const QString &userId, int deviceNumber, bool verified);
    bool identityChanged(const QString &userId) const;
    // Clears the changed marks of all the user's devices; verified marks stay.
    void acknowledgeIdentity(const QString &userId);
    // An empty current password sets a first one. The kept values change only once the server
    // accepted.
    QCoro::Task<void> setCloudPassword(QString newPassword, QString hint, QString current = {});
    QCoro::Task<void> removeCloudPassword(QString current);
    QCoro::Task<void> setLastSeenPrivacy(QString value);
    QCoro::Task<void> refreshServerSettings();
    // The manifest of a newer version, none on 404; other failures come as ApiClient raised them.
    QCoro::Task<std::optional<Json>> latestUpdate(QStringList accept);
    // Empty on any failure.
    QCoro::Task<QList<Json>> iceServers();
    // Signs this device out on the server; every failure is ignored, the caller forgets the
    // tokens either way.
    QCoro::Task<void> logout();

private:
    using Self = QPointer<OnlineRepository>;
    // The folder of downloaded avatars inside filesDir.
    static constexpr const char *avatarsFolder = "avatars";
    // After an await: whether the object is still there and not disposed.
    static bool _live(const Self &self) { return self && !self->_disposed; }

    // --- lifecycle and bootstrap
    RealtimeCallbacks _realtimeCallbacks();
    // The flush, bootstrap and delivered-receipt timers; none may fire once teardown began.
    void _stopTimers();
    void _setPresence(const QString &userId, const Presence &presence);
    QCoro::Task<std::optional<QString>> _freshToken();
    QCoro::Task<void> _bootstrap();
    void _applyServerSettings(const Json &settings);
    QCoro::Task<void> _ensureKeys();
    void _emit(const RepoEvent &event);
    int64_t _eventCursor();
    // Runs the factory's task after every task queued before it. StateError("closed") once
    // disposed. A task on the chain must never queue another on it and wait for it.
    template<typename Factory>
    auto _locked(Factory factory) { return _chain.run(std::move(factory)); }

    // --- synchronisation and ingestion
    void _putUser(const Json &user);
    void _fetchAvatar(const QString &userId, const QString &avatarId);
    QCoro::Task<bool> _downloadAvatar(QString userId, QString avatarId);
    void _deleteQuietly(const QString &path) const;
    void _ingestChat(const Json &chat);
    void _storeChat(const RemoteChat &chat);
    QCoro::Task<void> _syncChats();
    QCoro::Task<QList<RemoteChat>> _syncChatList();
    QCoro::Task<QList<Json>> _fetchPage(QString chatId, std::optional<int64_t> beforeSeq);
    QCoro::Task<void> _ingestPage(QList<Json> newestFirst);
    QCoro::Task<std::optional<Message>> _ingestMessage(Json object, bool notify);
    // Stores the chat from the server unless I am a member of it already; false when it cannot.
    QCoro::Task<bool> _ensureChat(QString chatId);
    MessageIngest _ingestion() const;
    void _scheduleDelivered(const QString &chatId);
    QCoro::Task<void> _sendDelivered(QString chatId);

    // --- pushed events
    QCoro::Task<void> _handleEvent(Json event);
    QCoro::Task<void> _applyEvent(PushedEvent event);

    // --- sending
    void _queueSend(const Message &message);
    void _scheduleFlush(std::chrono::milliseconds delay);
    QCoro::Task<void> _flushOutbox();
    QCoro::Task<Json> _post(Message message);
    using SendWithEnvelopes = std::function<QCoro::Task<Json>(Json envelopes)>;
    QCoro::Task<Json> _withEnvelopes(QString chatId, QByteArray payload, SendWithEnvelopes send);
    QCoro::Task<void> _refreshDevices(QString userId);
    void _forgetDevice(const QString &deviceId);
    void _failMessage(const QString &messageId, const QString &chatId, const QString &code);
    QCoro::Task<void> _applyEdit(QString messageId, QString text);
    // The chat as I see it; RepositoryException("error_not_member") when it is not stored.
    Chat _requireChat(const QString &chatId);

    // --- attachments
    // The upload of one attachment without a server id: the server id, key and nonce field.
    QCoro::Task<Attachment> _upload(Attachment attachment, bool encrypted, QString chatId);
    QCoro::Task<QString> _download(Attachment attachment);
    // Copies picked files into fresh attachment folders on a worker.
    QCoro::Task<QList<Attachment>> _copyIn(QString messageId, QList<PickedFile> files);
    // The attachment's own folder inside filesDir; ids that are no safe name are hashed.
    QString _attachmentFolder(const QString &attachmentId) const;
    QDateTime _now() const;

    // --- chat, member and message operations that ask the server first
    // One id as a path segment of a request; RepositoryException("error_not_found") for an id
    // that cannot name anything ("", "." or ".."), before any request.
    static QString _idSegment(const QString &id);
    // Stores the server's chat and answers it as I see it; "error_not_found" when the server's
    // chat does not list me.
    Chat _ingestOwnChat(const Json &chat);
    // Awaits a rename or member change of a group and stores the answered chat.
    QCoro::Task<void> _applyGroupChange(QString chatId, QCoro::Task<Json> request);
    // The stored message for me; "error_not_found" when the cache has none.
    Message _requireMessage(const QString &messageId);
    // On the chain: removes the message when it is still unsent; false when it has meanwhile
    // been sent (then it is the server's to delete).
    QCoro::Task<bool> _dropUnsent(QString messageId);

    OnlineAccount _account;
    std::unique_ptr<AppDatabase> _db;
    std::unique_ptr<ChatStore> _store;
    // Long windows read on a worker; stopped before the database closes.
    std::unique_ptr<StoreReader> _reader;
    std::unique_ptr<E2ee> _e2ee;
    std::unique_ptr<ApiClient> _api;
    QString _filesDir;
    OnlineRepositoryOptions _options;
    const Clock &_clock;
    EventStream *_events;
    CallFrameStream *_callFrames;
    std::unique_ptr<Realtime> _rt;
    ConnectionStatus _connection = ConnectionStatus::offline;
    SerialQueue _chain;
    std::map<QString, std::unique_ptr<QTimer>> _deliveredTimers;
    bool _disposed = false;
    QTimer _flushTimer;
    QTimer _bootstrapTimer;
    int64_t _maxUploadRegular = 52428800;
    SingleFlight<QString, bool> _avatarFetches;
    // The monotonic time an entry was stored judges its age.
    std::map<QString, std::pair<Presence, int64_t>> _presenceCache;
    bool _active = true;
    QString _lastSeenPrivacy = QStringLiteral("everybody");
    bool _cloudPasswordSet = false;
    QString _cloudPasswordHint;
    SingleFlight<QString, QString> _downloads;

    // --- users, profile, avatars, presence, typing and link previews
    QCoro::Task<std::optional<Presence>> _fetchPresence(QString userId);
    // Puts every entry of a presence answer into the cache; the ids stored, in answer order.
    QStringList _cachePresence(const Json &answer);
    QCoro::Task<std::optional<LinkPreview>> _fetchLinkPreview(QString url);
    // Writes the uploaded bytes as my current avatar unless the server will hand out its own copy.
    void _keepUploadedAvatar(const Json &answer, const QByteArray &bytes);
    // An avatar set on this computer before the server kept avatars goes up once.
    void _uploadLegacyAvatar(const Json &user);
    QString _avatarsFolder() const;

    SingleFlight<QString, std::optional<Presence>> _presenceLoads;
    std::optional<int64_t> _lastTypingSentMs; // monotonic; none before the first notice
    std::map<QString, SharedTask<std::optional<LinkPreview>>> _linkPreviews;
};
