// SPDX-License-Identifier: GPL-3.0-or-later
// Chats and members: the server decides, then the cache follows its answer.
#include "repo/online/online_repository.h"

#include "core/errors.h"
#include "core/json.h"
#include "core/paths.h"
#include "core/text.h"
#include "data/chat_store.h"
#include "data/database.h"
#include "repo/online/api_client.h"
#include "repo/online/net_errors.h"
#include "repo/online/remote_objects.h"

#include <algorithm>

namespace {

const QString kChats = QStringLiteral("/api/v1/chats");

// Starting from an explicit array makes an empty id list go out as [] and not as null.
Json idArray(const QStringList &ids)
{
    Json list = Json::array();
    for (const QString &id : ids)
        list.push_back(json::fromQString(id));
    return list;
}

} // namespace

// The paths helper refuses an id that cannot stand in a URL. That refusal becomes error_not_found
// here, so callers see the same error as for an object that is not there, and it is thrown before
// a request is built.
QString OnlineRepository::_idSegment(const QString &id)
{
    try {
        return paths::urlSegment(id);
    } catch (const ArgumentError &) {
        throw RepositoryException(QStringLiteral("error_not_found"));
    }
}

// Shared end of openDirect and createGroup: the answer is parsed, checked for my membership,
// stored and announced. The chat handed back is read from the cache for my user, not taken from
// the answer.
Chat OnlineRepository::_ingestOwnChat(const Json &chat)
{
    const RemoteChat remote = readRemoteChat(chat);
    // An answer that does not list me is no chat of mine: storing it would only drop me from
    // a chat I may hold, so it is refused like a chat that is not there.
    const QString me = meId();
    if (std::none_of(remote.members.begin(), remote.members.end(), [&](const RemoteMember &m) { return m.userId == me; }))
        throw RepositoryException(QStringLiteral("error_not_found"));
    // All writes for the chat share one transaction, and ChatsChanged follows it, so a listener
    // that reads at once finds the chat with its members.
    _db->tx([&] { _storeChat(remote); });
    _emit(ChatsChanged{});
    std::optional<Chat> mine = _store->getChat(remote.id, me);
    if (!mine)
        throw RepositoryException(QStringLiteral("error_not_found"));
    return *mine;
}

QCoro::Task<Chat> OnlineRepository::openDirect(QString userId)
{
    // Taken before the first suspension: the repository can be disposed or destroyed while the
    // request runs, so no member may be used after a co_await until this guard has been tested.
    const Self self(this);
    Json body = Json::object();
    body["type"] = "direct";
    body["user_id"] = json::fromQString(userId);
    QCoro::Task<Json> request = viaNet(_api->post(kChats, body));
    const Json answer = co_await std::move(request);
    if (!_live(self))
        throw StateError(QStringLiteral("disposed"));
    co_return _ingestOwnChat(answer);
}

QCoro::Task<Chat> OnlineRepository::openSaved()
{
    // The server answers the direct chat with myself with the saved-messages chat.
    QCoro::Task<Chat> open = openDirect(meId());
    co_return co_await std::move(open);
}

QCoro::Task<Chat> OnlineRepository::createGroup(QString title, QStringList memberIds)
{
    const Self self(this);
    Json body = Json::object();
    body["type"] = "group";
    // Only the outer whitespace is cut here; whether the title is acceptable is left to the
    // server.
    body["title"] = json::fromQString(text::trimmed(title));
    body["member_ids"] = idArray(memberIds);
    QCoro::Task<Json> request = viaNet(_api->post(kChats, body));
    const Json answer = co_await std::move(request);
    if (!_live(self))
        throw StateError(QStringLiteral("disposed"));
    co_return _ingestOwnChat(answer);
}

// Shared end of renameGroup and addMembers. Callers pass the bare API task, because viaNet is
// applied here. If the request fails, the exception leaves before the cache is touched, so the old
// title and members stay.
QCoro::Task<void> OnlineRepository::_applyGroupChange(QString chatId, QCoro::Task<Json> request)
{
    const Self self(this);
    const Json answer = co_await viaNet(std::move(request));
    if (!_live(self))
        throw StateError(QStringLiteral("disposed"));
    // The new state comes from the answer and not from the arguments, so whatever the server
    // adjusted or refused is what the cache shows.
    _ingestChat(answer);
    _emit(MessagesChanged{chatId});
}

QCoro::Task<void> OnlineRepository::renameGroup(QString chatId, QString title)
{
    const QString path = kChats + u'/' + _idSegment(chatId);
    Json body = Json::object();
    body["title"] = json::fromQString(text::trimmed(title));
    QCoro::Task<void> change = _applyGroupChange(chatId, _api->patch(path, body));
    co_await std::move(change);
}

QCoro::Task<void> OnlineRepository::addMembers(QString chatId, QStringList userIds)
{
    const QString path = kChats + u'/' + _idSegment(chatId) + QStringLiteral("/members");
    Json body = Json::object();
    body["user_ids"] = idArray(userIds);
    QCoro::Task<void> change = _applyGroupChange(chatId, _api->post(path, body));
    co_await std::move(change);
}

// Serves both for leaving a group and for removing somebody else. Both ids go into the path, so
// either one can end the call with error_not_found before anything is sent.
QCoro::Task<void> OnlineRepository::removeMember(QString chatId, QString userId)
{
    const Self self(this);
    const QString path =
        kChats + u'/' + _idSegment(chatId) + QStringLiteral("/members/") + _idSegment(userId);
    QCoro::Task<Json> request = viaNet(_api->del(path));
    // The answer's content is not used. Waiting for it matters all the same: a refusal throws
    // here, and the local removal below is skipped.
    co_await std::move(request);
    if (!_live(self))
        throw StateError(QStringLiteral("disposed"));
    if (userId == meId())
        _store->deleteChat(chatId); // leaving: messages, members and preferences go with it
    else
        _store->removeMember(chatId, userId);
    _emit(ChatsChanged{});
}
