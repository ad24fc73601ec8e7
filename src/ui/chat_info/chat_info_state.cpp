// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chat_info/chat_info_state.h"

#include "core/detach.h"
#include "core/errors.h"
#include "core/event_subscription.h"
#include "i18n.h"
#include "repo/event_stream.h"
#include "repo/messenger_repository.h"
#include "ui/bridge/ui_host.h"
#include "ui/bridge/ui_services.h"
#include "ui/chat_info/chat_info_entries.h"

using namespace Qt::StringLiterals;

namespace {

// Keeps one loaded chat for the panel and runs the changes started from it. start() drops the old
// chat, subscribes to repository events and calls load(), which stores the chat and emits
// chatChanged; the getters compute their values from that stored chat on each call. Changes go to
// the repository through run(), which turns exceptions into a shown error and a signal. Coroutines
// hold guarded pointers and copies of the ids, because the panel, its repository or its chat id
// may change while they are suspended.
QString failureText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(std::move(error));
    } catch (const std::exception &e) {
        return ::tr(errorKey(e));
    } catch (...) {
        return ::tr(u"error_generic"_s);
    }
}

} // namespace

ChatInfoState::ChatInfoState(QObject *parent) : QObject(parent) { }

ChatInfoState::~ChatInfoState() = default;

QObject *ChatInfoState::repository() const
{
    return _repo.data();
}

void ChatInfoState::setRepository(QObject *repository)
{
    // An object of another type casts to null, and start() then stops before subscribing or
    // loading.
    _inputs.set(_repo, qobject_cast<MessengerRepository *>(repository), [this] { Q_EMIT repositoryChanged(); });
}

void ChatInfoState::setChatId(const QString &chatId)
{
    _inputs.set(_chatId, chatId, [this] { Q_EMIT chatIdChanged(); });
}

void ChatInfoState::start()
{
    // The old subscription's context object goes first, so that repeated starts do not pile up
    // handlers that each reload the chat. Deleting null on the first start does nothing.
    delete _subscription.data();
    if (_chat) {
        // Cleared before the new load, so the panel never shows the previous chat's data under a
        // new id. Without a chat, loaded() is false and the getters return empty values.
        _chat.reset();
        Q_EMIT chatChanged();
    }
    if (!_repo || _chatId.isEmpty())
        return;
    if (_repo->events()) {
        // Subscribed before the first load, so no change between the two is missed.
        auto *context = new QObject(this);
        _subscription = context;
        subscribe(_repo->events(), &EventStream::event, context, [this](const RepoEvent &event) {
            const auto *messages = std::get_if<MessagesChanged>(&event);
            // Any change of the chat list reloads, as it carries no chat id checked here; a
            // message event reloads only when it names this chat.
            if (std::holds_alternative<ChatsChanged>(event) || (messages && messages->chatId == _chatId))
                detach(load());
        });
    }
    detach(load());
}

QCoro::Task<void> ChatInfoState::load()
{
    QPointer<ChatInfoState> self(this);
    QPointer<MessengerRepository> repo = _repo;
    const QString chatId = _chatId;
    if (!repo || chatId.isEmpty())
        co_return;
    QCoro::Task<std::optional<Chat>> reading = repo->getChat(chatId);
    std::optional<Chat> chat = co_await std::move(reading);
    // The result counts only if the panel still exists and still has the repository and chat id
    // the read began with; otherwise a slow answer for chat A could overwrite chat B. self is
    // tested first because members must not be touched once the object is gone.
    if (!self || self->_repo != repo || self->_chatId != chatId)
        co_return;
    // A chat that is gone leaves the panel loading; its owner closes it.
    self->_chat = std::move(chat);
    Q_EMIT self->chatChanged();
}

QString ChatInfoState::meId() const
{
    return _repo ? _repo->meId() : QString();
}

std::optional<UserProfile> ChatInfoState::peer() const
{
    return _chat ? _chat->peer(meId()) : std::nullopt;
}

bool ChatInfoState::online() const
{
    return _repo && _repo->isOnline();
}

bool ChatInfoState::isAdmin() const
{
    return _chat && chat_info::viewerIsAdmin(*_chat, meId());
}

QStringList ChatInfoState::entries() const
{
    return _chat ? chat_info::visibleEntries(*_chat, meId(), online()) : QStringList();
}

QString ChatInfoState::title() const
{
    return _chat ? chatTitle(*_chat, meId()) : QString();
}

ChatAvatar ChatInfoState::avatar() const
{
    return _chat ? chatAvatar(*_chat, meId()) : ChatAvatar();
}

QString ChatInfoState::peerId() const
{
    const std::optional<UserProfile> p = peer();
    return p ? p->id : QString();
}

QString ChatInfoState::peerName() const
{
    const std::optional<UserProfile> p = peer();
    return p ? p->displayName : QString();
}

QString ChatInfoState::username() const
{
    const std::optional<UserProfile> p = peer();
    // The "@" is added only when there is a peer, so a chat without one gives an empty string and
    // not a lone "@".
    return p ? u"@"_s + p->username : QString();
}

QString ChatInfoState::bio() const
{
    const std::optional<UserProfile> p = peer();
    return p ? p->bio : QString();
}

QVariantList ChatInfoState::memberRowValues() const
{
    QVariantList values;
    if (!_chat)
        return values;
    const QList<chat_info::MemberRow> rows = chat_info::memberRows(*_chat, meId());
    // memberRows() returns one row per member in the same order, so index i finds the same person
    // in both lists. Filtering or sorting the rows there would pair titles with the wrong avatars
    // here.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const chat_info::MemberRow &row = rows[i];
        values.append(QVariantMap{
            {u"userId"_s, row.userId},
            {u"title"_s, row.title},
            {u"roleKey"_s, row.roleKey},
            {u"role"_s, ::tr(row.roleKey)},
            {u"own"_s, row.own},
            {u"canRemove"_s, row.canRemove},
            {u"tappable"_s, row.tappable},
            {u"avatar"_s, QVariant::fromValue(userAvatar(_chat->members[i].user))},
        });
    }
    return values;
}

QVariantMap ChatInfoState::securityCardValue() const
{
    if (!_chat)
        return {};
    const chat_info::SecurityCard card = chat_info::securityCard(*_chat, online());
    return {{u"icon"_s, card.icon}, {u"title"_s, ::tr(card.titleKey)}, {u"text"_s, ::tr(card.textKey)}};
}

// The task is awaited inside the try block, so an exception from it ends here and callers get
// false instead. The exception is kept in a pointer that outlives the handler, and is reported
// only if the panel still exists.
QCoro::Task<bool> ChatInfoState::run(QCoro::Task<void> action)
{
    QPointer<ChatInfoState> self(this);
    std::exception_ptr failure;
    try {
        co_await std::move(action);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return true;
    if (self)
        self->reportFailure(failure);
    co_return false;
}

// The host is optional, but the signal is emitted in either case, so a listener learns of the
// failure even with no host to show it.
void ChatInfoState::reportFailure(std::exception_ptr failure)
{
    if (UiHost *host = ui_services::host())
        host->showError(failure);
    Q_EMIT actionFailed(failureText(failure));
}

QCoro::Task<void> ChatInfoState::setPrefs(ChatPrefsChange change)
{
    QPointer<MessengerRepository> repo = _repo;
    if (!repo)
        co_return;
    co_await run(repo->setChatPrefs(_chatId, change));
}

void ChatInfoState::setMuted(bool muted)
{
    ChatPrefsChange change;
    // Only this field is set; the others keep their defaults, so each switch sends a change of its
    // own.
    change.muted = muted;
    detach(setPrefs(change));
}

void ChatInfoState::setPinned(bool pinned)
{
    ChatPrefsChange change;
    change.pinned = pinned;
    detach(setPrefs(change));
}

void ChatInfoState::setArchived(bool archived)
{
    ChatPrefsChange change;
    change.archived = archived;
    detach(setPrefs(change));
}

QCoro::Task<void> ChatInfoState::renameFlow()
{
    QPointer<ChatInfoState> self(this);
    QPointer<MessengerRepository> repo = _repo;
    UiHost *host = ui_services::host();
    if (!repo || !host || !_chat)
        co_return;
    // Copied before the prompt opens: if the panel moves to another chat meanwhile, the answer
    // still applies to the group the question was about.
    const QString chatId = _chatId;
    PromptRequest request;
    request.title = ::tr(u"rename_group"_s);
    request.initial = chatTitle(*_chat, repo->meId());
    const std::optional<QString> answer = co_await host->promptText(request);
    // A cancelled prompt and an answer of nothing but spaces both end here without a request.
    if (!self || !repo || !answer || answer->trimmed().isEmpty())
        co_return;
    co_await self->run(repo->renameGroup(chatId, *answer));
}

// The id is taken by value because the coroutine still needs it after the dialog, when a caller's
// reference may be dead.
QCoro::Task<void> ChatInfoState::removeMemberFlow(QString userId)
{
    QPointer<ChatInfoState> self(this);
    QPointer<MessengerRepository> repo = _repo;
    UiHost *host = ui_services::host();
    if (!repo || !host || !_chat)
        co_return;
    // The member is looked up for the name in the question; an id no longer in the loaded chat
    // ends the flow without asking.
    const std::optional<ChatMember> member = _chat->member(userId);
    if (!member)
        co_return;
    const QString chatId = _chatId;
    ConfirmRequest request;
    request.title = ::tr(u"remove_member"_s);
    request.message = ::tr(u"remove_member_confirm"_s, {{u"name"_s, member->user.displayName}});
    request.danger = true;
    const bool yes = co_await host->confirm(request);
    if (!self || !repo || !yes)
        co_return;
    co_await self->run(repo->removeMember(chatId, userId));
}

QCoro::Task<void> ChatInfoState::leaveFlow()
{
    QPointer<ChatInfoState> self(this);
    QPointer<MessengerRepository> repo = _repo;
    UiHost *host = ui_services::host();
    // Unlike the rename and remove flows, this one does not need a loaded chat, since its question
    // names neither the group nor a member.
    if (!repo || !host)
        co_return;
    const QString chatId = _chatId;
    ConfirmRequest request;
    request.title = ::tr(u"leave_group"_s);
    request.message = ::tr(u"leave_group_confirm"_s);
    request.danger = true;
    const bool yes = co_await host->confirm(request);
    if (!self || !repo || !yes)
        co_return;
    // Leaving is removing oneself, so it uses the same repository call as removing another member.
    co_await self->run(repo->removeMember(chatId, repo->meId()));
    // Also after a failure (already shown): the chat may be gone either way.
    if (self)
        Q_EMIT self->closeRequested();
}

QCoro::Task<void> ChatInfoState::openMemberFlow(QString userId)
{
    QPointer<ChatInfoState> self(this);
    QPointer<MessengerRepository> repo = _repo;
    // The viewer's own id is refused, which matches the own row not being tappable.
    if (!repo || userId == repo->meId())
        co_return;
    std::optional<QString> opened;
    try {
        QCoro::Task<Chat> opening = repo->openDirect(userId);
        const Chat direct = co_await std::move(opening);
        opened = direct.id;
    } catch (...) {
        if (self)
            self->reportFailure(std::current_exception());
        co_return;
    }
    if (self && opened)
        Q_EMIT self->chatSelected(*opened);
}

void ChatInfoState::rename()
{
    detach(renameFlow());
}

void ChatInfoState::addMembers()
{
    detach(addMembersFlow());
}

void ChatInfoState::removeMember(const QString &userId)
{
    detach(removeMemberFlow(userId));
}

void ChatInfoState::leave()
{
    detach(leaveFlow());
}

void ChatInfoState::openMember(const QString &userId)
{
    detach(openMemberFlow(userId));
}
