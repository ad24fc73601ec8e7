// SPDX-License-Identifier: GPL-3.0-or-later
// The operations answered from the cache alone.
#include "repo/online/online_repository.h"

#include "data/chat_store.h"
#include "data/store_reader.h"

// Answers questions about chats, messages, drafts and users from the local store, without a
// request to the server. listChats goes through _reader, while the others call _store directly and
// never suspend midway. Results that depend on the viewer are asked for with meId(). The two
// writers, setChatPrefs and saveDraft, announce their changes with ChatsChanged.
QCoro::Task<QList<Chat>> OnlineRepository::listChats(bool archived)
{
    co_return co_await _reader->listChats(*_store, meId(), archived);
}

QCoro::Task<std::optional<Chat>> OnlineRepository::getChat(QString chatId)
{
    co_return _store->getChat(chatId, meId());
}

std::optional<QString> OnlineRepository::directChatWith(const QString &userId)
{
    return _store->directChatWith(meId(), userId);
}

QCoro::Task<void> OnlineRepository::setChatPrefs(QString chatId, ChatPrefsChange change)
{
    // Preferences stay on this computer.
    _store->setPrefs(meId(), chatId, PrefsChange{.archived = change.archived, .muted = change.muted, .pinned = change.pinned});
    _emit(ChatsChanged{});
    co_return;
}

std::optional<QString> OnlineRepository::draft(const QString &chatId)
{
    return _store->draft(meId(), chatId);
}

QCoro::Task<void> OnlineRepository::saveDraft(QString chatId, QString text)
{
    // The event goes out only when the store returns true, unlike in setChatPrefs, which emits it
    // on every call.
    if (_store->saveDraft(meId(), chatId, text))
        _emit(ChatsChanged{});
    co_return;
}

QCoro::Task<int> OnlineRepository::totalUnread()
{
    co_return static_cast<int>(_store->totalUnread(meId()));
}

QCoro::Task<std::optional<Message>> OnlineRepository::getMessage(QString messageId)
{
    co_return _store->getMessage(messageId, meId());
}

QCoro::Task<QList<Message>> OnlineRepository::pinnedMessages(QString chatId)
{
    co_return _store->pinnedMessages(chatId, meId());
}

QCoro::Task<QList<Message>> OnlineRepository::searchMessages(QString query, std::optional<QString> chatId)
{
    co_return _store->searchMessages(meId(), query, chatId);
}

QCoro::Task<QList<Message>> OnlineRepository::sharedMessages(QString chatId, SharedKind kind)
{
    // The user id comes first here and in searchMessages, but second in pinnedMessages and
    // messageDays. Both ids are strings, so swapping them would still compile.
    co_return _store->sharedMessages(meId(), chatId, kind);
}

QCoro::Task<QSet<QDate>> OnlineRepository::messageDays(QString chatId)
{
    const QList<QDate> days = _store->messageDays(chatId, meId());
    // The list needs a name because begin and end must come from the same container.
    co_return QSet<QDate>(days.begin(), days.end());
}

QCoro::Task<std::optional<QString>> OnlineRepository::firstMessageOn(QString chatId, QDate day)
{
    // The day becomes its first moment in local time, normally 00:00, so the answer depends on
    // this computer's time zone.
    co_return _store->firstMessageOn(chatId, meId(), day.startOfDay());
}

QCoro::Task<std::optional<UserProfile>> OnlineRepository::getUser(QString userId)
{
    co_return _store->getUser(userId);
}

QCoro::Task<QList<UserProfile>> OnlineRepository::contacts()
{
    co_return _store->contacts(meId());
}
