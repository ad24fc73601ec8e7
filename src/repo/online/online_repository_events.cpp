// SPDX-License-Identifier: GPL-3.0-or-later
// Applying the changes the server pushes, one at a time on the chain.
#include "repo/online/online_repository.h"

#include "core/errors.h"
#include "core/json.h"
#include "core/paths.h"
#include "data/chat_store.h"
#include "data/database.h"
#include "repo/online/api_client.h"
#include "repo/online/pushed_event.h"
#include "repo/online/remote_devices.h"
#include "repo/online/remote_objects.h"

// The order is read, apply, save the cursor, then report. An event that was readable but failed to
// apply still moves the cursor on, so it cannot hold up the events behind it.
QCoro::Task<void> OnlineRepository::_handleEvent(Json event)
{
    const Self self(this);
    // Disposal began after this event was queued: leave it and the cursor for the next session.
    if (_disposed)
        co_return;
    // A malformed event fails here and leaves the cursor where it was.
    const PushedEvent pushed = PushedEvent::read(event);
    // The failure is held back so that both outcomes pass through the same cursor update before it
    // is thrown again.
    std::exception_ptr failure;
    try {
        co_await _applyEvent(pushed);
    } catch (...) {
        failure = std::current_exception();
    }
    // Tests only that the object still exists, not that it is live: an event begun before disposal
    // may finish, and its cursor is then saved with it.
    if (!self)
        co_return;
    _db->setMeta(QStringLiteral("event_cursor"), QString::number(pushed.id));
    if (failure)
        std::rethrow_exception(failure);
    _emit(ChatsChanged{});
}

// The event is held by value, so the payload reference stays valid across the waits. After each
// wait the object is tested before the store is used; an early return is harmless, since
// _handleEvent tests again before it writes the cursor.
QCoro::Task<void> OnlineRepository::_applyEvent(PushedEvent event)
{
    const Self self(this);
    const Json &p = event.payload;
    switch (event.type) {
    case PushedEventType::messageNew:
    case PushedEventType::messageEdited: {
        const QString chatId = json::reqString(p, "chat_id");
        // New and edited messages take the same way in. Views are refreshed in either case, but
        // IncomingMessage is sent only when _ingestMessage hands a message back.
        const std::optional<Message> incoming = co_await _ingestMessage(p, true);
        if (!self)
            co_return;
        _emit(MessagesChanged{chatId});
        if (incoming)
            _emit(IncomingMessage{*incoming});
        break;
    }
    case PushedEventType::messageDeleted: {
        const QString chatId = json::reqString(p, "chat_id");
        co_await _ingestMessage(p, true);
        if (!self)
            co_return;
        _emit(MessagesChanged{chatId});
        break;
    }
    case PushedEventType::messagePinned: {
        const QString chatId = json::reqString(p, "chat_id");
        const QString id = json::reqString(p, "id");
        // For a message in the cache only the pin changes, and a null pinned_at means unpinned. A
        // message not held yet is taken in whole from the payload instead.
        if (_store->messageExists(id)) {
            _store->setPinned(id, !json::member(p, "pinned_at").is_null());
        } else {
            co_await _ingestMessage(p, true);
            if (!self)
                co_return;
        }
        _emit(MessagesChanged{chatId});
        break;
    }
    case PushedEventType::messageReactions: {
        const QString chatId = json::reqString(p, "chat_id");
        const QString id = json::reqString(p, "message_id");
        const QList<Reaction> reactions = readRemoteReactions(json::reqArray(p, "reactions"));
        // Reactions to a message the cache does not hold are dropped, as there is no row to attach
        // them to.
        if (_store->messageExists(id))
            _store->replaceReactions(id, reactions);
        _emit(MessagesChanged{chatId});
        break;
    }
    case PushedEventType::receipt: {
        const QString chatId = json::reqString(p, "chat_id");
        _store->setReceipt(chatId, json::reqString(p, "user_id"), json::reqInt(p, "last_delivered_seq"),
                           json::reqInt(p, "last_read_seq"));
        _emit(MessagesChanged{chatId});
        break;
    }
    case PushedEventType::chatCreated:
    case PushedEventType::chatUpdated: {
        const QString chatId = json::reqString(p, "chat_id");
        bool gone = false;
        try {
            // The event serves only as a hint: the chat is fetched afresh, so a late or repeated
            // event still ends in the server's present state.
            const Json chat = co_await _api->get(QStringLiteral("/api/v1/chats/") + paths::urlSegment(chatId));
            if (!self)
                co_return;
            _ingestChat(chat);
        } catch (const ApiException &e) {
            // Only a 404 means the chat is no longer there for me. On another API error the cached
            // chat stays as it was.
            gone = e.status() == 404;
        }
        if (!self)
            co_return;
        if (gone)
            _store->deleteChat(chatId);
        _emit(MessagesChanged{chatId});
        break;
    }
    case PushedEventType::memberRemoved: {
        const QString chatId = json::reqString(p, "chat_id");
        const QString userId = json::reqString(p, "user_id");
        // The same split as in removeMember: my own removal takes the whole chat away, somebody
        // else's only the membership.
        if (userId == meId())
            _store->deleteChat(chatId);
        else
            _store->removeMember(chatId, userId);
        _emit(MessagesChanged{chatId});
        break;
    }
    case PushedEventType::userUpdated:
        _putUser(p);
        _emit(ChatsChanged{});
        break;
    case PushedEventType::deviceRevoked: {
        const QString deviceId = json::reqString(p, "device_id");
        // When it is this device, nothing is erased here; SessionRevoked leaves the ending of the
        // session to its listeners.
        if (deviceId == _account.deviceId())
            _emit(SessionRevoked{});
        else
            _forgetDevice(deviceId);
        break;
    }
    case PushedEventType::deviceKeysChanged: {
        const QString deviceId = json::reqString(p, "device_id");
        // A key change of this very device needs no action: the handling below is for the other
        // devices.
        if (deviceId == _account.deviceId())
            break;
        const QString userId = json::reqString(p, "user_id");
        // Only a literal true makes the device forgotten. Otherwise its identity stays and just
        // the stored device list is dropped.
        if (json::isExactlyTrue(p, "identity_changed"))
            _forgetDevice(deviceId);
        // The list goes for the whole user, not for the one device named in the event.
        remote_devices::removeAllOf(*_db, userId);
        break;
    }
    case PushedEventType::deviceAdded:
        remote_devices::removeAllOf(*_db, meId());
        break;
    // An event type this client does not know changes nothing, yet _handleEvent still moves the
    // cursor past it.
    case PushedEventType::unknown:
        break;
    }
}
