// SPDX-License-Identifier: GPL-3.0-or-later
#include "async_test.h"
#include "core/json.h"
#include "crypto/e2ee.h"
#include "crypto/signal_session_store.h"
#include "data/chat_store.h"
#include "data/database.h"
#include "online_repository_fixture.h"
#include "repo/online/remote_devices.h"
#include "server/server_state.h"
#include "test_registry.h"

#include <QTest>

#include <memory>

namespace {

// Pushes hand-made events to one running device and checks the cursor, the emitted events and the
// database. In the data-driven test, the type and row columns choose a payload, and the same row
// name then tells checkEffect what to look for. Message payloads start from the server's own JSON
// for the message posted in init, with single fields changed. The other two tests cover an event
// that fails before a good one, and a replay of the log, where a text snapshot from before is
// compared with one from after. All of them rely on init having let the first sync settle and
// cleared the recorded events.
std::string str(const QString &text)
{
    return text.toStdString();
}

// Joins user and emoji pairs in the order given, such as "u1:👍,u2:❤", so comparing two results
// also compares the order of the reactions.
QString reactionsText(const QList<Reaction> &reactions)
{
    QStringList parts;
    for (const Reaction &r : reactions)
        parts << r.userId + u':' + r.emoji;
    return parts.join(u',');
}

} // namespace

// What each pushed event does to the cache, which events it emits, and how far the cursor
// moves; and that hearing the same events again changes nothing.
class TestOnlineRepositoryEvents : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Leaves the device fully synced and quiet, with one stored message. The message is posted
    // before the device starts, so it arrives by the first sync and not as part of a test.
    void init()
    {
        server = std::make_unique<TestServer>();
        a = server->createAccount(QStringLiteral("alice"));
        b = server->createAccount(QStringLiteral("bob"));
        group = server->createGroup(a, QStringLiteral("team"), {b});
        other = server->createGroup(b, QStringLiteral("side"), {a});
        server->postText(b, group, QStringLiteral("first"));
        first = server->storedMessages(group).front()->id;
        alice = std::make_unique<RepoDevice>(*server, a);
        alice->startAndSync();
        // The delivered receipt for "first" comes back as a receipt event of my own.
        QTRY_VERIFY(!server->requestsTo("POST", QStringLiteral("/api/v1/chats/%1/receipts").arg(group)).isEmpty());
        // The receipt event must be behind the cursor before a test starts, or its events would
        // mix with those of the pushed event.
        QTRY_COMPARE(alice->cursor(), serverCursor());
        QVERIFY(store().messageExists(first));
        spinEventLoop();

        AppDatabase &db = alice->repo().database();
        // Three known devices: bob's phone, bob's tablet with number 9 and alice's laptop with
        // number 8. Only bob's two get a session. checkEffect prints their presence as "111 11",
        // and the device events are expected to remove some of them.
        remote_devices::put(db, {b.deviceId, b.userId, b.deviceNumber});
        remote_devices::put(db, {QStringLiteral("bob-tablet"), b.userId, 9});
        remote_devices::put(db, {QStringLiteral("alice-laptop"), a.userId, 8});
        sessions().storeSession({b.userId, b.deviceNumber}, QByteArray("record"));
        sessions().storeSession({b.userId, 9}, QByteArray("record"));
        // Has to come last, so that the tests see only what their own pushes cause.
        alice->events.clear();
    }
    void cleanup()
    {
        alice.reset();
        server.reset();
    }

    void eachEventType_data()
    {
        // The type is the event name sent to the device, while row picks the payload variant and
        // the check. The ids are placeholders because Qt Test calls this function before init,
        // when the chats do not exist yet.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QStringList>("expected"); // %g the team chat, %o the other chat
        QTest::addColumn<bool>("advances");

        const QStringList changed{"MessagesChanged(%g)", "ChatsChanged"};
        const QStringList changedOther{"MessagesChanged(%o)", "ChatsChanged"};
        // A message from another user adds IncomingMessage between the two change events. A
        // message of my own, or one already stored, must give the change events alone.
        QTest::newRow("new from another user") << "message.new" << "new" << QStringList{"MessagesChanged(%g)", "IncomingMessage(m-new)", "ChatsChanged"} << true;
        QTest::newRow("new from my other device") << "message.new" << "mine" << changed << true;
        QTest::newRow("new, already stored") << "message.new" << "again" << changed << true;
        // A message that cannot be read emits nothing, not even ChatsChanged, yet the cursor moves
        // past it so that it does not block the log.
        QTest::newRow("new, malformed") << "message.new" << "malformed" << QStringList{} << true;
        QTest::newRow("edited, stored") << "message.edited" << "edit" << changed << true;
        // An edit of an unknown message carries the whole message, so it is stored and announced
        // like a new one.
        QTest::newRow("edited, never seen") << "message.edited" << "new" << QStringList{"MessagesChanged(%g)", "IncomingMessage(m-new)", "ChatsChanged"} << true;
        QTest::newRow("deleted, stored") << "message.deleted" << "delete" << changed << true;
        QTest::newRow("deleted, never seen") << "message.deleted" << "tombstone" << changed << true;
        QTest::newRow("pinned, stored") << "message.pinned" << "pin" << changed << true;
        QTest::newRow("unpinned, stored") << "message.pinned" << "unpin" << changed << true;
        QTest::newRow("pinned, never seen") << "message.pinned" << "pin new" << changed << true;
        QTest::newRow("reactions, stored") << "message.reactions" << "react" << changed << true;
        QTest::newRow("reactions, unknown message") << "message.reactions" << "react unknown" << changed << true;
        QTest::newRow("receipt rises") << "receipt" << "receipt" << changed << true;
        QTest::newRow("receipt never falls") << "receipt" << "receipt lower" << changed << true;
        // The only row that does not advance. A payload that is no object leaves the cursor where
        // it was until a later event moves it on.
        QTest::newRow("receipt, payload no object") << "receipt" << "bad payload" << QStringList{} << false;
        QTest::newRow("chat created") << "chat.created" << "fetch" << changedOther << true;
        QTest::newRow("chat updated") << "chat.updated" << "rename" << changed << true;
        QTest::newRow("chat gone from the server") << "chat.updated" << "gone" << QStringList{"MessagesChanged(c-local)", "ChatsChanged"} << true;
        // An error status and a lost connection differ. After the 500 the change events are still
        // emitted, after the drop none are; in both cases the cursor advances and the chat stays
        // missing.
        QTest::newRow("chat fetch refused") << "chat.created" << "refused" << changedOther << true;
        QTest::newRow("chat fetch offline") << "chat.created" << "offline" << QStringList{} << true;
        QTest::newRow("member removed: me") << "member.removed" << "me" << changed << true;
        QTest::newRow("member removed: another") << "member.removed" << "other member" << changed << true;
        // The only row that expects ChatsChanged twice.
        QTest::newRow("user updated") << "user.updated" << "user" << QStringList{"ChatsChanged", "ChatsChanged"} << true;
        QTest::newRow("device revoked: this one") << "device.revoked" << "this" << QStringList{"SessionRevoked", "ChatsChanged"} << true;
        QTest::newRow("device revoked: another") << "device.revoked" << "bob" << QStringList{"ChatsChanged"} << true;
        QTest::newRow("keys changed: this device") << "device.keys_changed" << "this" << QStringList{"ChatsChanged"} << true;
        QTest::newRow("keys changed: new identity") << "device.keys_changed" << "identity" << QStringList{"ChatsChanged"} << true;
        QTest::newRow("keys changed: same identity") << "device.keys_changed" << "same" << QStringList{"ChatsChanged"} << true;
        // The number 1 is not the boolean true, so this row must end like "same identity", with
        // the sessions kept.
        QTest::newRow("keys changed: identity 1") << "device.keys_changed" << "one" << QStringList{"ChatsChanged"} << true;
        QTest::newRow("device added") << "device.added" << "added" << QStringList{"ChatsChanged"} << true;
        // An unknown type still moves the cursor and emits one ChatsChanged. The marker event in
        // eachEventType relies on this.
        QTest::newRow("unknown type") << "chat.archived" << "unknown" << QStringList{"ChatsChanged"} << true;
    }
    void eachEventType()
    {
        QFETCH(QString, type);
        QFETCH(QString, row);
        QFETCH(QStringList, expected);
        QFETCH(bool, advances);

        Json payload = Json::object();
        // Reactions have a payload of their own, built below; the other message events carry a
        // whole message object.
        if (type.startsWith(QLatin1String("message.")) && type != QLatin1String("message.reactions"))
            payload = messagePayload(row);
        // Pins the stored message first, so that the event has something to undo.
        if (row == QLatin1String("unpin"))
            store().setPinned(first, true);
        // Bob comes before alice, and checkEffect expects the same order. The unknown variant
        // names a message that is not stored.
        if (row == QLatin1String("react") || row == QLatin1String("react unknown")) {
            payload = Json{{"message_id", row == QLatin1String("react") ? str(first) : "nope"},
                           {"chat_id", str(group)},
                           {"reactions", Json::array({Json{{"user_id", str(b.userId)}, {"emoji", "👍"}},
                                                      Json{{"user_id", str(a.userId)}, {"emoji", "❤"}}})}};
        }
        if (type == QLatin1String("receipt")) {
            // Starts from marks of 5 and 5, above the 3 and 4 in the event. If the event simply
            // overwrote them, the marks would fall.
            if (row == QLatin1String("receipt lower"))
                store().setReceipt(group, b.userId, 5, 5);
            payload = row == QLatin1String("bad payload")
                          ? Json("x")
                          : Json{{"chat_id", str(group)}, {"user_id", str(b.userId)}, {"last_read_seq", 3},
                                 {"last_delivered_seq", 4}};
        }
        // The payload holds only a chat id, so the repository has to ask the server for the rest.
        // The unknown type chat.archived passes through here too.
        if (type.startsWith(QLatin1String("chat."))) {
            payload = Json{{"chat_id", str(other)}};
            // The chat is cached since init. Without removing it, a fetch that did nothing would
            // look like one that worked.
            if (row != QLatin1String("rename") && row != QLatin1String("gone"))
                store().deleteChat(other);
            if (row == QLatin1String("rename")) {
                // The title changes only in the server's state, so the new one can reach the cache
                // only through a fetch.
                server->state().chats.at(group).title = QStringLiteral("renamed");
                payload["chat_id"] = str(group);
            }
            if (row == QLatin1String("gone")) {
                // This chat exists only in the cache. The server does not know it, so the fetch
                // finds nothing and the local copy must go.
                store().upsertChat(QStringLiteral("c-local"), ChatType::group, QStringLiteral("local"), a.userId,
                                   QDateTime::currentDateTime(), QDateTime::currentDateTime());
                store().addMember(QStringLiteral("c-local"), a.userId);
                payload["chat_id"] = "c-local";
            }
            // Refused answers with status 500, offline drops the connection. The fault is cleared
            // once the event has been handled.
            if (row == QLatin1String("refused"))
                server->failRequests("GET", QStringLiteral("/api/v1/chats/") + other, ServerFault::Status, 1, 500);
            if (row == QLatin1String("offline"))
                server->failRequests("GET", QStringLiteral("/api/v1/chats/") + other, ServerFault::Drop, -1);
        }
        if (type == QLatin1String("member.removed"))
            payload = Json{{"chat_id", str(group)}, {"user_id", str(row == QLatin1String("me") ? a.userId : b.userId)}};
        if (type == QLatin1String("user.updated")) {
            payload = server->state().userJson(server->state().user(b.userId));
            // Changes the payload only. The server's user keeps the old name, so "Robert" in the
            // cache proves that the event's own data was used.
            payload["display_name"] = "Robert";
        }
        if (type == QLatin1String("device.revoked"))
            payload = Json{{"device_id", str(row == QLatin1String("this") ? a.deviceId : b.deviceId)}};
        if (type == QLatin1String("device.keys_changed")) {
            // identity_changed is false for "same", the number 1 for "one" and true for the other
            // rows.
            payload = Json{{"device_id", str(row == QLatin1String("this") ? a.deviceId : b.deviceId)},
                           {"user_id", str(row == QLatin1String("this") ? a.userId : b.userId)},
                           {"identity_changed", row == QLatin1String("one") ? Json(1) : Json(row != QLatin1String("same"))}};
        }
        // Names a device that is not cached. The effect to look for is on alice's laptop, whose
        // row must disappear.
        if (type == QLatin1String("device.added"))
            payload = Json{{"device_id", "alice-phone"}, {"user_id", str(a.userId)}};

        const int64_t before = alice->cursor();
        server->pushEvent(a.userId, type, payload);
        const int64_t pushed = serverCursor();
        // The cursor is compared with the id of the pushed event, so reaching it means that the
        // event has been dealt with.
        if (advances) {
            QTRY_COMPARE(alice->cursor(), pushed);
        } else {
            // A later event shows that the bad one was handled and skipped.
            server->pushEvent(a.userId, QStringLiteral("marker"), Json::object());
            // Waiting for the bad event's own id could hang, as it does not move the cursor. If it
            // has id 8, the marker gets 9 and the cursor goes straight to 9.
            QTRY_COMPARE(alice->cursor(), serverCursor());
            // The marker has an unknown type and adds this one event; the bad event itself must
            // add none.
            expected << QStringLiteral("ChatsChanged");
        }
        // Lets events that are delivered on later turns of the loop arrive before the list is
        // compared.
        spinEventLoop();
        server->clearFaults();
        for (QString &text : expected)
            text.replace(QLatin1String("%g"), group).replace(QLatin1String("%o"), other);
        // Compares the whole list, so a missing, extra or reordered event fails, and the message
        // shows both lists in full.
        QCOMPARE(alice->events.join(u' '), expected.join(u' '));
        if (!advances)
            QVERIFY(before < pushed);

        checkEffect(row);
    }

    // Pushes a chat event whose fetch is dropped and then a good message. The cursor must pass
    // both: a failed event is neither retried nor allowed to hold up the ones after it.
    void failedEventDoesNotStopTheNextOne()
    {
        server->failRequests("GET", QStringLiteral("/api/v1/chats/") + other, ServerFault::Drop, -1);
        store().deleteChat(other);
        server->pushEvent(a.userId, QStringLiteral("chat.created"), Json{{"chat_id", str(other)}});
        const int64_t failed = serverCursor();
        Json next = messagePayload(QStringLiteral("new"));
        server->pushEvent(a.userId, QStringLiteral("message.new"), next);
        QTRY_COMPARE(alice->cursor(), serverCursor());
        // Shows that the message has a later id than the failed event, so the cursor checked above
        // has moved past the failure.
        QVERIFY(failed < serverCursor());
        QVERIFY(store().messageExists(QStringLiteral("m-new")));
        QVERIFY(!store().getChat(other, a.userId)); // the failed event's effect is lost for this run
    }

    // Builds a history in which repeating an event could do harm: a message with a file,
    // reactions, an edit, a deletion and a receipt. It then reconnects twice, first with the
    // cursor up to date and then with the cursor set back to 0.
    void replayAppliesNothingTwice()
    {
        const QString receipts = QStringLiteral("/api/v1/chats/%1/receipts").arg(group);
        Json withFile = messagePayload(QStringLiteral("new"));
        withFile["attachments"] = Json::array({Json{{"id", "f-1"}, {"name", "a.txt"}, {"mime", "text/plain"}, {"size", 3}}});
        server->pushEvent(a.userId, QStringLiteral("message.new"), withFile);
        server->pushEvent(a.userId, QStringLiteral("message.reactions"),
                          Json{{"message_id", "m-new"}, {"chat_id", str(group)},
                               {"reactions", Json::array({Json{{"user_id", str(b.userId)}, {"emoji", "👍"}}})}});
        // Keeps the id, seq and attachment of the new message, so a replay that added the file
        // again would show in the snapshot's attachment count.
        Json edited = withFile;
        edited["body"] = "fresh, edited";
        edited["edited_at"] = str(ServerState::iso(QDateTime::currentDateTimeUtc()));
        server->pushEvent(a.userId, QStringLiteral("message.edited"), edited);
        // A second message with its own id and seq 3, first pushed as new and then as deleted. On
        // replay the "new" event meets a row that is already deleted and must not bring the text
        // back.
        Json gone = messagePayload(QStringLiteral("new"));
        gone["id"] = "m-gone";
        gone["seq"] = 3;
        server->pushEvent(a.userId, QStringLiteral("message.new"), gone);
        gone["deleted_at"] = str(ServerState::iso(QDateTime::currentDateTimeUtc()));
        server->pushEvent(a.userId, QStringLiteral("message.deleted"), gone);
        server->pushEvent(a.userId, QStringLiteral("receipt"),
                          Json{{"chat_id", str(group)}, {"user_id", str(b.userId)}, {"last_read_seq", 3}, {"last_delivered_seq", 3}});
        QTRY_COMPARE(alice->cursor(), serverCursor());
        QTRY_VERIFY(server->requestsTo("POST", receipts).size() >= 2); // after "first" and the new ones
        // Waits four times the receipt delay, so that no late receipt is still due when the
        // requests are counted.
        QTest::qWait(int(RepoDevice::options().deliveredDelay.count()) * 4);
        const qsizetype receiptsSent = server->requestsTo("POST", receipts).size();
        // Taken before the reconnects, to be compared with the state after the replay.
        const QStringList before = snapshot();
        QCOMPARE(alice->events.count(QStringLiteral("IncomingMessage(m-new)")), 1);
        QCOMPARE(alice->events.count(QStringLiteral("IncomingMessage(m-gone)")), 1);

        // A reconnect asks for the events after the cursor: there are none.
        alice->events.clear();
        // Makes the device connect again. The events were cleared just before, so the online event
        // waited for next can only come from the new connection.
        server->dropWebSockets();
        QTRY_VERIFY2(alice->hasEvent(QStringLiteral("ConnectionChanged(ConnectionStatus.online)")), qPrintable(alice->events.join(u' ')));
        QTRY_VERIFY(alice->repo().connection() == ConnectionStatus::online);
        spinEventLoop();
        // Nothing lies after the cursor, so no message may be reported as changed.
        QVERIFY2(!alice->events.join(u' ').contains(QLatin1String("MessagesChanged")), qPrintable(alice->events.join(u' ')));

        // The server sends the whole log again.
        alice->repo().database().setMeta(QStringLiteral("event_cursor"), QStringLiteral("0"));
        alice->events.clear();
        server->dropWebSockets();
        QTRY_VERIFY(alice->hasEvent(QStringLiteral("ConnectionChanged(ConnectionStatus.online)")));
        // The cursor was set to 0, so reaching the server's last id again means that the log was
        // worked through from the start.
        QTRY_COMPARE(alice->cursor(), serverCursor());
        QTRY_VERIFY(alice->repo().connection() == ConnectionStatus::online);
        QVERIFY(alice->hasEvent(QStringLiteral("MessagesChanged(%1)").arg(group))); // replayed indeed
        // The replay touched the chat, as the line above shows, but the stored content must be
        // equal.
        QCOMPARE(snapshot(), before);
        // MessagesChanged may be repeated, IncomingMessage may not, or old messages would be
        // announced again.
        QVERIFY2(!alice->events.join(u' ').contains(QLatin1String("IncomingMessage")), qPrintable(alice->events.join(u' ')));
        QTest::qWait(int(RepoDevice::options().deliveredDelay.count()) * 4);
        // After the same wait as before, the count must not have grown: known messages are not
        // confirmed a second time.
        QCOMPARE(server->requestsTo("POST", receipts).size(), receiptsSent);
    }

private:
    // The references belong to the running repository and are valid only between init and cleanup.
    ChatStore &store() const { return alice->repo().store(); }
    SqlSessionStore &sessions() const { return alice->repo().e2ee().sessionStore(); }
    // The id of the last event in alice's log: with nextEventId at 6 this is 5. The cursor equals
    // it when the device has caught up.
    int64_t serverCursor() const { return server->state().users.at(a.userId).nextEventId - 1; }

    // A message object as the server sends it, made from the stored "first".
    Json messagePayload(const QString &row) const
    {
        // Uses the server's own serializer, seen from alice's device, so the payload has the
        // fields of a real message. Unchanged, as for "again", it repeats the stored message.
        Json m = server->state().messageJson(*server->storedMessage(first), a.deviceId);
        const QString now = ServerState::iso(QDateTime::currentDateTimeUtc());
        if (row == QLatin1String("new") || row == QLatin1String("mine") || row == QLatin1String("tombstone")
            || row == QLatin1String("pin new") || row == QLatin1String("malformed")) {
            // The other ids come from the first three letters of the row: "mine" gives m-min,
            // "tombstone" m-tom, "pin new" m-pin and "malformed" m-mal. checkEffect looks for
            // these ids.
            m["id"] = row == QLatin1String("new") ? "m-new" : str(QStringLiteral("m-") + row.left(3));
            m["seq"] = 2;
            m["body"] = "fresh";
        }
        if (row == QLatin1String("mine")) {
            m["sender_id"] = str(a.userId);
            // The number given to alice's laptop in init, so the message comes from her other
            // device.
            m["sender_device_number"] = 8;
        }
        // A string where a number belongs; the rest of the message stays valid.
        if (row == QLatin1String("malformed"))
            m["seq"] = "two";
        if (row == QLatin1String("edit")) {
            m["body"] = "changed";
            m["edited_at"] = str(now);
        }
        if (row == QLatin1String("delete") || row == QLatin1String("tombstone"))
            m["deleted_at"] = str(now);
        if (row == QLatin1String("pin") || row == QLatin1String("pin new"))
            m["pinned_at"] = str(now);
        // An unpinned message is told by the missing field and not by a flag. Erasing a key that
        // is not there does nothing.
        if (row == QLatin1String("unpin"))
            m.erase("pinned_at");
        return m;
    }

    // Looks up what the row should have left in the database. Rows without a branch, such as the
    // device events, are checked only by the device string at the end. A failed check returns from
    // this function only, so the caller does nothing after it.
    void checkEffect(const QString &row)
    {
        const QString me = a.userId;
        auto message = [&](const QString &id) { return store().getMessage(id, me); };
        // Gives nullopt both when the chat is not cached and when the user is no member of it.
        auto member = [&](const QString &chatId, const QString &userId) {
            const auto chat = store().getChat(chatId, me);
            return chat ? chat->member(userId) : std::nullopt;
        };
        if (row == QLatin1String("new")) {
            QCOMPARE(message(QStringLiteral("m-new"))->text, QStringLiteral("fresh"));
        } else if (row == QLatin1String("mine")) {
            QCOMPARE(message(QStringLiteral("m-min"))->senderId, me);
        } else if (row == QLatin1String("again")) {
            QCOMPARE(message(first)->text, QStringLiteral("first"));
            // One row means that the repeated message was matched with the stored one and not
            // added again.
            QCOMPARE(store().listMessages(group, me, std::nullopt, 50).size(), 1);
        } else if (row == QLatin1String("malformed")) {
            QVERIFY(!store().messageExists(QStringLiteral("m-mal")));
        } else if (row == QLatin1String("edit")) {
            QCOMPARE(message(first)->text, QStringLiteral("changed"));
            QVERIFY(message(first)->editedAt);
        } else if (row == QLatin1String("delete")) {
            QVERIFY(message(first)->deleted);
            QVERIFY(!message(first)->text);
        } else if (row == QLatin1String("tombstone")) {
            // A deletion of a message never seen still leaves a row, marked as deleted. The
            // payload's body, "fresh", must not be stored.
            const auto tomb = message(QStringLiteral("m-tom"));
            QVERIFY(tomb && tomb->deleted);
            QCOMPARE(tomb->kind, QStringLiteral("text"));
            QCOMPARE(tomb->status, MessageStatus::sent);
            QVERIFY(!tomb->encrypted && !tomb->text);
        } else if (row == QLatin1String("pin")) {
            QVERIFY(message(first)->pinned);
        } else if (row == QLatin1String("unpin")) {
            QVERIFY(!message(first)->pinned);
        } else if (row == QLatin1String("pin new")) {
            QVERIFY(message(QStringLiteral("m-pin"))->pinned);
        } else if (row == QLatin1String("react")) {
            QCOMPARE(reactionsText(store().reactionsOf(first)), QStringLiteral("%1:👍,%2:❤").arg(b.userId, me));
        } else if (row == QLatin1String("react unknown")) {
            QVERIFY(!store().messageExists(QStringLiteral("nope")));
            // The reactions for the unknown message must neither create it nor end up on another
            // one.
            QVERIFY(store().reactionsOf(first).isEmpty());
        } else if (row == QLatin1String("receipt")) {
            QCOMPARE(member(group, b.userId)->lastReadSeq, 3);
            QCOMPARE(member(group, b.userId)->lastDeliveredSeq, 4);
        } else if (row == QLatin1String("receipt lower")) {
            QCOMPARE(member(group, b.userId)->lastReadSeq, 5);
            QCOMPARE(member(group, b.userId)->lastDeliveredSeq, 5);
        } else if (row == QLatin1String("fetch")) {
            // The chat was deleted locally before the push, so the title and both members must
            // have come from the server.
            QCOMPARE(store().getChat(other, me)->title, QStringLiteral("side"));
            QCOMPARE(store().memberIds(other).size(), 2);
        } else if (row == QLatin1String("rename")) {
            QCOMPARE(store().getChat(group, me)->title, QStringLiteral("renamed"));
        } else if (row == QLatin1String("gone")) {
            QVERIFY(!store().getChat(QStringLiteral("c-local"), me));
        } else if (row == QLatin1String("refused") || row == QLatin1String("offline")) {
            QVERIFY(!store().getChat(other, me));
        } else if (row == QLatin1String("me")) {
            QVERIFY(!store().getChat(group, me));
            QVERIFY(!store().messageExists(first));
        } else if (row == QLatin1String("other member")) {
            QVERIFY(!store().isMember(group, b.userId));
            QVERIFY(store().isMember(group, me));
            QVERIFY(store().messageExists(first));
        } else if (row == QLatin1String("user")) {
            QCOMPARE(store().getUser(b.userId)->displayName, QStringLiteral("Robert"));
        }
        // The device rows and sessions of init: bob's phone and tablet, my laptop.
        AppDatabase &db = alice->repo().database();
        const bool bobPhone = remote_devices::find(db, b.deviceId).has_value();
        const bool bobTablet = remote_devices::find(db, QStringLiteral("bob-tablet")).has_value();
        const bool myLaptop = remote_devices::find(db, QStringLiteral("alice-laptop")).has_value();
        const bool phoneSession = sessions().containsSession({b.userId, b.deviceNumber});
        const bool tabletSession = sessions().containsSession({b.userId, 9});
        // Three digits for the device rows of phone, tablet and laptop, then two for the sessions
        // of phone and tablet. One string shows all five in a failure.
        QString devices = QStringLiteral("%1%2%3 %4%5").arg(int(bobPhone)).arg(int(bobTablet)).arg(int(myLaptop))
                              .arg(int(phoneSession)).arg(int(tabletSession));
        // Holds for every row not named below, so events that have nothing to do with devices must
        // leave them alone. A revoke of this device also keeps them.
        QString expected = QStringLiteral("111 11");
        // Revoking bob's phone removes its row and its session; the tablet keeps both.
        if (row == QLatin1String("bob"))
            expected = QStringLiteral("011 01");
        // A new identity drops all of bob's device rows, but only the session of the phone named
        // in the event.
        if (row == QLatin1String("identity"))
            expected = QStringLiteral("001 01");
        // With the identity unchanged, bob's rows still go, and both sessions stay usable.
        if (row == QLatin1String("same") || row == QLatin1String("one"))
            expected = QStringLiteral("001 11");
        // A new device of alice drops her cached laptop row. Bob's rows and sessions stay.
        if (row == QLatin1String("added"))
            expected = QStringLiteral("110 11");
        QCOMPARE(devices, expected);
    }

    // The messages of the team chat and bob's marks, as text.
    QStringList snapshot()
    {
        QStringList lines;
        for (const QString &id : {first, QStringLiteral("m-new"), QStringLiteral("m-gone")}) {
            const auto m = store().getMessage(id, a.userId);
            // A missing message gets a line of its own, so one that appears or vanishes changes
            // the snapshot.
            if (!m) {
                lines << id + QStringLiteral(" absent");
                continue;
            }
            // A message without text shows "-". The arguments are filled in one after another, so
            // a text with a marker like %4 in it would be altered by a later one; the texts used
            // here have none.
            lines << QStringLiteral("%1 seq=%2 text=%3 deleted=%4 att=%5 reactions=%6")
                         .arg(id).arg(m->seq).arg(m->text.value_or(QStringLiteral("-"))).arg(int(m->deleted))
                         .arg(store().attachmentsOf(id).size()).arg(reactionsText(store().reactionsOf(id)));
        }
        const auto chat = store().getChat(group, a.userId);
        lines << QStringLiteral("bob read=%1").arg(chat->member(b.userId)->lastReadSeq);
        // The total catches a duplicate under an id that is not in the list above.
        lines << QStringLiteral("messages=%1").arg(store().listMessages(group, a.userId, std::nullopt, 50).size());
        return lines;
    }

    // Declared before alice, so it outlives the device if cleanup has not run.
    std::unique_ptr<TestServer> server;
    std::unique_ptr<RepoDevice> alice;
    TestAccount a;
    TestAccount b;
    QString group;
    QString other;
    QString first;
};

VARNEL_TEST(TestOnlineRepositoryEvents)
#include "test_online_repository_events.moc"
