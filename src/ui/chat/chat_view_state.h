// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"
#include "message_list_model.h"
#include "repo/repo_event.h"
#include "ui/format/chat_avatar.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class AppState;
class Clock;
class MessengerRepository;
class ViewTimer;
class ViewTimerFactory;

// The state of one open chat: the loaded window of its newest messages with paging back, the
// caches of reply targets and users, the repository's events with their debounce, typing and
// presence, read marks, jumps to a message or a day, the search inside the chat, and what the
// header and the pinned bar show. One per opened chat; it never follows another chat id.
// The view creates it in QML (it then takes the current repository from the application state
// once the chat id is set) or a test builds it with everything handed in.
class ChatViewState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_MOC_INCLUDE("repo/messenger_repository.h")
    Q_PROPERTY(QString chatId READ chatId WRITE setChatId NOTIFY chatIdChanged)
    Q_PROPERTY(bool standalone READ standalone WRITE setStandalone NOTIFY standaloneChanged)
    Q_PROPERTY(MessengerRepository *repository READ repository NOTIFY startedChanged)
    Q_PROPERTY(QString meId READ meId NOTIFY startedChanged)
    Q_PROPERTY(bool online READ online NOTIFY startedChanged)
    Q_PROPERTY(MessageListModel *messages READ messages CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool hasChat READ hasChat NOTIFY chatChanged)
    Q_PROPERTY(int messageCount READ messageCount NOTIFY windowChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY hasMoreChanged)
    Q_PROPERTY(int limit READ limit NOTIFY limitChanged)
    Q_PROPERTY(bool showJump READ showJump NOTIFY showJumpChanged)
    Q_PROPERTY(QString highlightId READ highlightId NOTIFY highlightIdChanged)
    // Header
    Q_PROPERTY(QString title READ title NOTIFY chatChanged)
    Q_PROPERTY(ChatAvatar avatar READ avatar NOTIFY chatChanged)
    Q_PROPERTY(bool isGroup READ isGroup NOTIFY chatChanged)
    Q_PROPERTY(bool isSaved READ isSaved NOTIFY chatChanged)
    Q_PROPERTY(bool savedFlat READ savedFlat NOTIFY chatChanged)
    Q_PROPERTY(bool muted READ muted NOTIFY chatChanged)
    Q_PROPERTY(bool canCall READ canCall NOTIFY chatChanged)
    Q_PROPERTY(bool groupNotice READ groupNotice NOTIFY chatChanged)
    Q_PROPERTY(bool previewsOn READ previewsOn NOTIFY startedChanged)
    Q_PROPERTY(QVariantList menuItems READ menuItems NOTIFY chatChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY subtitleChanged)
    Q_PROPERTY(bool subtitleHighlighted READ subtitleHighlighted NOTIFY subtitleChanged)
    Q_PROPERTY(bool subtitleLock READ subtitleLock NOTIFY subtitleChanged)
    // Pinned bar: over the loaded window only.
    Q_PROPERTY(int pinnedCount READ pinnedCount NOTIFY pinnedChanged)
    Q_PROPERTY(QString pinnedTitle READ pinnedTitle NOTIFY pinnedChanged)
    Q_PROPERTY(QString pinnedPreview READ pinnedPreview NOTIFY pinnedChanged)
    Q_PROPERTY(QString pinnedId READ pinnedId NOTIFY pinnedChanged)

public:
    static constexpr int firstLimit = 50;
    static constexpr int pageSize = 50;
    static constexpr int messagesDebounceMs = 80;
    static constexpr int chatsDebounceMs = 150;
    static constexpr int typingMs = 5000;
    static constexpr int presenceRefreshMs = 60'000;
    static constexpr int highlightMs = 1200;

    explicit ChatViewState(QObject *parent = nullptr);
    // Everything handed in; start() begins. app may be null (no active chat to publish).
    ChatViewState(MessengerRepository &repository, QString chatId, AppState *app, const Clock &clock,
                  ViewTimerFactory &timers, bool standalone = true, QObject *parent = nullptr);
    ~ChatViewState() override;

    // Subscribes, publishes the active chat and starts the first load.
    void start();
    // Runs in tear-down where the draft is saved, after the recording is cancelled and
    // before the subscription ends.
    void setDraftSaver(std::function<void()> saver) { _draftSaver = std::move(saver); }

    void classBegin() override { }
    void componentComplete() override;

    QString chatId() const { return _chatId; }
    void setChatId(const QString &chatId);
    bool standalone() const { return _standalone; }
    void setStandalone(bool standalone);
    MessengerRepository *repository() const { return _repo; }
    QString meId() const;
    bool online() const;
    MessageListModel *messages() const { return _model; }
    bool loading() const { return _loading; }
    QString error() const { return _error.value_or(QString()); }
    bool hasChat() const { return _chat.has_value(); }
    int messageCount() const { return int(_messages.size()); }
    bool hasMore() const { return _hasMore; }
    int limit() const { return _limit; }
    bool showJump() const { return _showJump; }
    QString highlightId() const { return _highlightId; }
    // From the scroll that asks for an older page until the page has joined.
    bool loadingOlder() const { return _olderAsked || _loadingOlder; }
    // How many reloads have started so far: the debounce shows in it.
    int reloadsStarted() const { return int(_reloadsStarted); }
    const std::optional<Chat> &chat() const { return _chat; }
    const QList<Message> &window() const { return _messages; }
    // The loaded message with this id; none when it is not in the window.
    std::optional<Message> inWindow(const QString &messageId) const;
    const QHash<QString, Message> &refs() const { return _refs; }
    const QHash<QString, UserProfile> &users() const { return _users; }
    // The users typing now, in the order they started.
    QStringList typingUserIds() const;

    QString title() const;
    ChatAvatar avatar() const;
    bool isGroup() const;
    bool isSaved() const;
    bool savedFlat() const { return isSaved() && !_standalone; }
    bool muted() const { return _chat && _chat->muted; }
    bool canCall() const;
    bool groupNotice() const { return online() && isGroup(); }
    bool previewsOn() const;
    QVariantList menuItems() const;
    QString subtitle() const { return _subtitle.text; }
    bool subtitleHighlighted() const { return _subtitle.highlighted; }
    bool subtitleLock() const { return _subtitle.lock; }
    int pinnedCount() const;
    QString pinnedTitle() const;
    QString pinnedPreview() const;
    QString pinnedId() const;

    // The list reports its position, measured from the newest end.
    Q_INVOKABLE void onScrolled(double offsetFromNewest, double maxExtent);
    // Delegates report when their row is built and when it goes.
    Q_INVOKABLE void rowBuilt(const QString &messageId, bool built);
    // Scrolls to the message and highlights it when its row is built; else "message_not_loaded".
    Q_INVOKABLE void jumpTo(const QString &messageId);
    // Asks for the days with messages and then for the picker (datePickerRequested).
    Q_INVOKABLE void pickDate(const QDateTime &moment);
    // Loads back to the first message of the moment's local day and jumps to it.
    Q_INVOKABLE void jumpToDate(const QDateTime &day);
    // Opens the chat at a message that may lie before the loaded window: the window grows to
    // reach it, the list scrolls there and the message is highlighted.
    Q_INVOKABLE void revealMessage(const QString &messageId);
    Q_INVOKABLE void searchInChat();
    Q_INVOKABLE void showPinned();
    Q_INVOKABLE void unpin(const QString &messageId);
    // One of the values of menuItems.
    Q_INVOKABLE void menuAction(const QString &value);

    QCoro::Task<void> reload(bool first = false);
    QCoro::Task<void> loadOlder();
    QCoro::Task<void> jumpToDay(QDate day);
    QCoro::Task<void> _revealMessage(QString messageId);
    // Grows the window to hold every message since the moment; false when that is unknown.
    QCoro::Task<bool> _widenTo(QDateTime since);
    void _reveal(const QString &messageId);

Q_SIGNALS:
    void chatIdChanged();
    void standaloneChanged();
    void startedChanged();
    void loadingChanged();
    void errorChanged();
    void chatChanged();
    void hasMoreChanged();
    void limitChanged();
    void showJumpChanged();
    void highlightIdChanged();
    void subtitleChanged();
    void pinnedChanged();
    void windowChanged();
    // Commands to the view.
    void scrollToMessage(const QString &messageId, int row);
    // Position the list at the row so that its delegate is built (a date jump).
    void revealRow(int row);
    // {days: [Date…], initial, first, last}, each the start of a local day: only the listed
    // days may be picked.
    void datePickerRequested(const QVariantMap &request);
    // [{id, preview, line}], newest first.
    void searchResultsReady(const QVariantList &results);
    // [{id, preview, time}], newest first.
    void pinnedListReady(const QVariantList &pinned);
    void infoRequested();

private:
    struct Subtitle
    {
        QString text;
        bool highlighted = false;
        bool lock = false;
        bool operator==(const Subtitle &) const = default;
    };

    void _start(MessengerRepository &repository, AppState *app, const Clock &clock, ViewTimerFactory &timers);
    void _onEvent(const RepoEvent &event);
    void _debounceReload(int ms);
    void _onTyping(const QString &userId);
    void _pruneTyping();
    QCoro::Task<void> _resolveRefs(QList<Message> list);
    void _watchPresence(const Chat &chat);
    QCoro::Task<void> _askPresence(QString userId);
    void _rebuildList();
    // A page older than every message of the window, added at its far end.
    void _appendOlder(QList<Message> page);
    MessageListContext _listContext() const;
    void _refreshSubtitle();
    Subtitle _computeSubtitle() const;
    std::optional<UserProfile> _peer() const;
    QList<Message> _pinnedInWindow() const;
    void _setLoading(bool loading);
    void _setError(std::optional<QString> error);
    void _setHasMore(bool hasMore);
    void _setLimit(int limit);
    void _setHighlight(const QString &id);
    QCoro::Task<void> _pickDate(QDateTime moment);
    QCoro::Task<void> _searchInChat();
    QCoro::Task<void> _showPinned();
    QDateTime _now() const;

    QString _chatId;
    bool _standalone = true;
    bool _started = false;
    QPointer<MessengerRepository> _repo;
    QPointer<AppState> _app;
    const Clock *_clock = nullptr;
    ViewTimerFactory *_timers = nullptr;
    MessageListModel *_model = nullptr;

    std::optional<Chat> _chat;
    QList<Message> _messages;
    QHash<QString, Message> _refs;
    QHash<QString, UserProfile> _users;
    int _limit = firstLimit;
    bool _loading = true;
    bool _loadingOlder = false;
    bool _olderAsked = false;
    bool _hasMore = true;
    std::optional<QString> _error;
    // Expiry of each typing user, in the order the users started typing.
    QList<std::pair<QString, QDateTime>> _typing;
    std::unique_ptr<ViewTimer> _typingTimer;
    // The context object of the event subscription: deleting it ends the delivery.
    std::unique_ptr<QObject> _eventsSub;
    std::unique_ptr<ViewTimer> _reloadTimer;
    QString _highlightId;
    std::unique_ptr<ViewTimer> _highlightTimer;
    bool _showJump = false;
    std::unique_ptr<ViewTimer> _presenceTimer;
    Subtitle _subtitle;
    std::function<void()> _draftSaver;

    // Reloads overlap; only a result newer than the one shown is applied.
    uint64_t _reloadsStarted = 0;
    uint64_t _reloadShown = 0;
    // Message ids whose rows the view has built now.
    QSet<QString> _builtRows;
    // A date jump waits for this row to be built.
    QString _pendingReveal;
};
