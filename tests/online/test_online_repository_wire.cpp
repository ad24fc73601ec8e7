// SPDX-License-Identifier: GPL-3.0-or-later
#include "async_test.h"
#include "core/errors.h"
#include "core/json.h"
#include "deep_json.h"
#include "repo/online/e2e_payload.h"
#include "repo/online/net_errors.h"
#include "repo/online/outbox.h"
#include "repo/online/pushed_event.h"
#include "repo/online/remote_devices.h"
#include "repo/online/remote_objects.h"
#include "temp_database.h"
#include "test_registry.h"

#include <QTest>

#include <functional>

namespace {

// Feeds fixed JSON texts, byte strings and thrown errors through the readers, writers and mappers
// of the online repository and compares what comes out with literal expectations. A slot with a
// _data sibling runs once per row of it, so a new case is usually just a new row. Refusals are
// checked by the type or the text of the exception. The helpers here supply input: a task that
// fails as its caller chose, and a complete message that tests read as it is or spoil in one
// place. Slots share no state, and those that need a database open a temporary one of their own.
QCoro::Task<int> failingCall(std::function<void()> thrower)
{
    thrower();
    // Never reached by netMapping, but co_return is what makes this function a coroutine. Without
    // it the exception would leave the call itself, before viaNet had a task to await.
    co_return 1;
}

// The sample holds the awkward cases messageObject relies on: a number where a boolean is
// expected, microseconds, a time with an offset, and no sender device number. Each call parses
// anew, so a test may change its own copy.
Json messageJson()
{
    return Json::parse(R"({"id": "m1", "chat_id": "c1", "seq": 4, "sender_id": "u2",
        "encrypted": 1, "kind": "text", "created_at": "2025-01-31T09:05:07.123456Z",
        "edited_at": "2025-01-31T10:00:00+02:00", "pinned_at": "2025-01-31T10:00:00Z",
        "body": "hi", "attachments": [{"id": "f1", "name": "a.txt", "mime": "text/plain", "size": 3}],
        "envelope": {"type": 3, "ciphertext": "AAEC"},
        "reactions": [{"user_id": "u1", "emoji": "+1"}, {"user_id": "u2", "emoji": "x"}]})");
}

} // namespace

// What travels between this client and the server or a peer: error mapping, the end-to-end
// payload, the server's objects, pushed events and the outbox and device rows.
class TestOnlineRepositoryWire : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The kind column picks the exception that netMapping throws. The status matters for kind 1
    // alone, so the other rows carry 0.
    void netMapping_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected");
        QTest::newRow("network") << 0 << 0 << QStringLiteral("RepositoryException(error_offline)");
        QTest::newRow("403") << 1 << 403 << QStringLiteral("RepositoryException(error_forbidden)");
        QTest::newRow("404") << 1 << 404 << QStringLiteral("RepositoryException(error_not_found)");
        QTest::newRow("413") << 1 << 413 << QStringLiteral("RepositoryException(error_file_too_large)");
        QTest::newRow("429") << 1 << 429 << QStringLiteral("RepositoryException(error_rate_limited)");
        // 401 has no text of its own and ends in the same general error as 500.
        QTest::newRow("401") << 1 << 401 << QStringLiteral("RepositoryException(error_server)");
        QTest::newRow("500") << 1 << 500 << QStringLiteral("RepositoryException(error_server)");
        // An error that is already a RepositoryException keeps its key instead of being turned
        // into error_server.
        QTest::newRow("repository") << 2 << 0 << QStringLiteral("RepositoryException(error_peer_no_keys)");
        // An error that does not come from the network passes through with its own text.
        QTest::newRow("other") << 3 << 0 << QStringLiteral("Bad state: x");
    }
    void netMapping()
    {
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(QString, expected);
        // The values are captured by copy, so the function stays valid wherever the coroutine
        // keeps it.
        const std::function<void()> thrower = [kind, status] {
            switch (kind) {
            case 0:
                throw NetworkException(QStringLiteral("SocketException"));
            case 1:
                throw ApiException(status, QStringLiteral("x"));
            case 2:
                throw RepositoryException(QStringLiteral("error_peer_no_keys"));
            default:
                throw StateError(QStringLiteral("x"));
            }
        };
        // outcomeOf turns the way the task ended into text, so one comparison covers both the
        // exception type and its key.
        QCOMPARE(outcomeOf(viaNet(failingCall(thrower))), expected);
    }

    void uploadLimit_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qint64>("expected"); // -1: none, the default stays
        QTest::newRow("integer") << QByteArray("104857600") << qint64(104857600);
        // A fraction is cut off, not rounded: 1048576.7 gives 1048576, where rounding would give
        // 1048577.
        QTest::newRow("float") << QByteArray("1048576.7") << qint64(1048576);
        // The largest int64 value is still a valid limit, so the range check must include its
        // upper end.
        QTest::newRow("int64 max") << QByteArray("9223372036854775807") << qint64(9223372036854775807LL);
        QTest::newRow("above int64") << QByteArray("18446744073709551615") << qint64(-1);
        // 1e20 lies above the int64 maximum of about 9.22e18. It has to be refused before
        // conversion, because converting an out-of-range double to an integer is undefined in C++.
        QTest::newRow("huge float") << QByteArray("1e20") << qint64(-1);
        // Only positive numbers count as a limit, so 0 gives none rather than forbidding uploads.
        QTest::newRow("zero") << QByteArray("0") << qint64(-1);
        QTest::newRow("negative") << QByteArray("-5") << qint64(-1);
        // A number in quotes is not converted, although its text would parse.
        QTest::newRow("text") << QByteArray("\"5\"") << qint64(-1);
        QTest::newRow("null") << QByteArray("null") << qint64(-1);
    }
    void uploadLimit()
    {
        QFETCH(QByteArray, value);
        QFETCH(qint64, expected);
        const std::optional<int64_t> limit = readUploadLimit(Json::parse(value.toStdString()));
        QCOMPARE(limit.value_or(-1), expected);
    }

    // Writes a payload, compares it byte for byte, then reads the same bytes back. The byte
    // comparison pins the key order, the explicit nulls for unset members and the é written as
    // itself instead of as an escape.
    void payloadKeepsKeyOrderAndNulls()
    {
        E2ePayload payload;
        payload.text = QStringLiteral("héllo");
        payload.fwd = QStringLiteral("u9");
        Attachment a;
        // This id must not show up in the bytes: the id written for an attachment is its remoteId.
        a.id = QStringLiteral("local-id");
        a.remoteId = QStringLiteral("f1");
        a.name = QStringLiteral("a.bin");
        a.mime = QStringLiteral("application/octet-stream");
        a.size = 10;
        a.encKey = QStringLiteral("K");
        a.encNonce = QStringLiteral("v2:N");
        // The copy differs in its remote id and has no key or nonce, so one payload covers both
        // forms of attachment.
        Attachment plain = a;
        plain.remoteId = QStringLiteral("f2");
        plain.encKey.reset();
        plain.encNonce.reset();
        payload.attachments = {a, plain};
        const QByteArray bytes = writeE2ePayload(payload);
        QCOMPARE(bytes, QByteArray(R"({"v":1,"text":"héllo","reply_to":null,"fwd":"u9","att":[)"
                                   R"({"id":"f1","name":"a.bin","mime":"application/octet-stream","size":10,"key":"K","nonce":"v2:N"},)"
                                   R"({"id":"f2","name":"a.bin","mime":"application/octet-stream","size":10,"key":null,"nonce":null}]})"));
        // The way back is not a full mirror, since the local id was never written.
        const E2ePayload back = readE2ePayload(bytes);
        QCOMPARE(back.text, payload.text);
        QVERIFY(!back.replyTo);
        QCOMPARE(back.fwd, payload.fwd);
        QCOMPARE(back.attachments.size(), 2);
        // The reader puts the one id it finds into both id and remoteId, so f1 replaces local-id
        // here.
        QCOMPARE(back.attachments[0].id, QStringLiteral("f1"));
        QCOMPARE(back.attachments[0].remoteId, QStringLiteral("f1"));
        QCOMPARE(back.attachments[0].encNonce, QStringLiteral("v2:N"));
        QVERIFY(!back.attachments[1].encKey);
    }

    // The expected text tells the stages apart: bad_json when the bytes do not parse, bad_payload
    // when the root is not an object, TypeError when a member is missing or has the wrong type.
    void payloadRefusals_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("not json") << QByteArray("{") << QStringLiteral("FormatException: bad_json");
        QTest::newRow("array") << QByteArray("[1]") << QStringLiteral("FormatException: bad_payload");
        QTest::newRow("text number") << QByteArray(R"({"text": 5})") << QStringLiteral("TypeError");
        QTest::newRow("att object") << QByteArray(R"({"att": {}})") << QStringLiteral("TypeError");
        QTest::newRow("att no size") << QByteArray(R"({"att": [{"id":"f","name":"n","mime":"m"}]})")
                                     << QStringLiteral("TypeError");
        // The length must be given, because QByteArray would otherwise stop at the NUL and hold
        // just the valid 13-byte object. With the NUL and the x it is 15 bytes, and the reader has
        // to look at all of them.
        QTest::newRow("bytes after a NUL") << QByteArray("{\"text\":\"hi\"}\0x", 15)
                                           << QStringLiteral("FormatException: bad_json");
        // The helper builds further texts around these valid members and hands each to the
        // callback. They must fail while parsing, before any member is looked at.
        deep_json::addHostileRows(QStringLiteral("payload"), R"("v":1,"text":"hi","att":[])",
                                  [](const QString &name, const QByteArray &text) {
                                      QTest::newRow(qPrintable(name)) << text << QStringLiteral("FormatException: bad_json");
                                  });
    }
    void payloadRefusals()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        try {
            readE2ePayload(bytes);
            // Reached only when the reader did not throw. QFAIL returns from the slot, so a row
            // that is wrongly accepted cannot pass.
            QFAIL("accepted");
        } catch (const VarnelError &e) {
            // Only the start is compared, so an error may add details after its code.
            QVERIFY2(e.text().startsWith(expected), qPrintable(e.text()));
        }
    }

    // A missing member reads like a null one, and a missing att gives an empty list. The version 7
    // also shows that the reader does not insist on the 1 that the writer emits.
    void payloadWithoutOptionalMembers()
    {
        const E2ePayload p = readE2ePayload(R"({"v": 7})");
        QVERIFY(!p.text && !p.replyTo && !p.fwd);
        QVERIFY(p.attachments.isEmpty());
    }

    void messageObject()
    {
        const RemoteMessage m = readRemoteMessage(messageJson());
        QCOMPARE(m.id, QStringLiteral("m1"));
        QCOMPARE(m.seq, 4);
        // The sample has no such key, and the reader falls back to 0 instead of refusing the
        // message.
        QCOMPARE(m.senderDeviceNumber, 0);
        QVERIFY(!m.encrypted); // 1 is not true
        // The sample has six fractional digits. They are cut to milliseconds, so .123456 becomes
        // .123.
        QCOMPARE(m.createdAt.toMSecsSinceEpoch(), QDateTime::fromString(QStringLiteral("2025-01-31T09:05:07.123Z"),
                                                                        Qt::ISODateWithMs).toMSecsSinceEpoch());
        // 10:00 at offset +02:00 is 08:00 in UTC, so the offset must be applied and not dropped.
        QCOMPARE(m.editedAt->toUTC().time().hour(), 8);
        // Pinned follows from the presence of pinned_at, as the sample has no flag for it.
        QVERIFY(m.pinned);
        QVERIFY(!m.deleted);
        QCOMPARE(m.body, QStringLiteral("hi"));
        QCOMPARE(m.attachments.size(), 1);
        QCOMPARE(m.attachments[0].remoteId, QStringLiteral("f1"));
        // The attachment object does not name its message, so the reader fills this in from the
        // message around it.
        QCOMPARE(m.attachments[0].messageId, QStringLiteral("m1"));
        QCOMPARE(m.envelope->type, 3);
        QCOMPARE(m.reactions.size(), 2);
        QCOMPARE(m.reactions[1].emoji, QStringLiteral("x"));
    }

    // Each row spoils one member of a message that is otherwise accepted, so the refusal can only
    // come from that member.
    void messageObjectRefusals_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("seq text") << "seq" << QByteArray(R"("4")");
        // The type is right here, but the text is not a time. It must be refused, not read as an
        // invalid date.
        QTest::newRow("bad time") << "created_at" << QByteArray(R"("yesterday")");
        QTest::newRow("attachments object") << "attachments" << QByteArray("{}");
        QTest::newRow("envelope type") << "envelope" << QByteArray(R"({"type": "3", "ciphertext": ""})");
        // The wrong type sits inside a list element, so the elements need checking as well as the
        // list.
        QTest::newRow("reactions") << "reactions" << QByteArray(R"([{"user_id": 1, "emoji": "x"}])");
    }
    void messageObjectRefusals()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, value);
        Json m = messageJson();
        // The key already exists in the sample, so this replaces its value instead of adding a
        // member.
        m[key.toStdString()] = Json::parse(value.toStdString());
        QVERIFY_THROWS_EXCEPTION(VarnelError, readRemoteMessage(m));
    }

    void chatObject()
    {
        const Json chat = Json::parse(R"({"id": "c1", "type": "saved", "created_by": "u1",
            "created_at": "2025-01-01T00:00:00Z", "updated_at": "2025-01-02T00:00:00Z", "last_seq": 9,
            "members": [{"user_id": "u1", "role": "owner", "last_read_seq": 2, "last_delivered_seq": 3,
                         "user": {"id": "u1", "username": "a", "display_name": "A", "avatar_id": "av"}}]})");
        const RemoteChat c = readRemoteChat(chat);
        // The server's type saved has no counterpart of its own here and is read as a direct chat,
        // which also makes it end-to-end encrypted.
        QCOMPARE(c.type, ChatType::direct);
        QVERIFY(c.e2ee());
        // The object has no title, which gives an empty string and not an error.
        QCOMPARE(c.title, QString());
        QCOMPARE(c.members.size(), 1);
        QCOMPARE(c.members[0].lastDeliveredSeq, 3);
        // A member keeps its user object as received, and these two functions read from it on
        // demand.
        QCOMPARE(readRemoteUser(c.members[0].user).displayName, QStringLiteral("A"));
        QCOMPARE(remoteAvatarId(c.members[0].user), QStringLiteral("av"));
        // Only the type differs from the chat above, so it alone decides the result of e2ee.
        Json group = chat;
        group["type"] = "group";
        QVERIFY(!readRemoteChat(group).e2ee());
    }

    // Names are matched with their case, and one that is not known maps to unknown instead of
    // throwing. The enum travels as int, which Qt Test can store and print without registration.
    void eventTypes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type");
        QTest::newRow("new") << "message.new" << int(PushedEventType::messageNew);
        QTest::newRow("keys") << "device.keys_changed" << int(PushedEventType::deviceKeysChanged);
        QTest::newRow("added") << "device.added" << int(PushedEventType::deviceAdded);
        QTest::newRow("case") << "Message.New" << int(PushedEventType::unknown);
        QTest::newRow("other") << "call.ringing" << int(PushedEventType::unknown);
    }
    void eventTypes()
    {
        QFETCH(QString, name);
        QFETCH(int, type);
        QCOMPARE(int(pushedEventType(name)), type);
    }

    void eventObjectIsStrict()
    {
        const PushedEvent ok = PushedEvent::read(Json::parse(R"({"id": 5, "type": "receipt", "payload": {}})"));
        QCOMPARE(ok.id, 5);
        QCOMPARE(ok.type, PushedEventType::receipt);
        // The number in quotes is refused, not converted. The type x plays no part, since an
        // unknown name is no error in itself.
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, PushedEvent::read(Json::parse(R"({"id": "5", "type": "x", "payload": {}})")));
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, PushedEvent::read(Json::parse(R"({"id": 5, "type": "x", "payload": []})")));
    }

    // The last argument of put is the creation time, and rows come back sorted by it, not by the
    // order of the calls.
    void outboxRowsInCreationOrder()
    {
        TempDatabase file;
        auto db = file.open();
        outbox::put(*db, QStringLiteral("m2"), QStringLiteral("c"), 20);
        outbox::put(*db, QStringLiteral("m1"), QStringLiteral("c"), 10);
        outbox::put(*db, QStringLiteral("m3"), QStringLiteral("c"), 30);
        // Replaces the row of m1 instead of adding a second one. Its time goes from 10 to 40,
        // which moves it from the front to the end.
        outbox::put(*db, QStringLiteral("m1"), QStringLiteral("c"), 40); // queued again
        QStringList order;
        for (const auto &row : outbox::rows(*db))
            order << row.messageId;
        QCOMPARE(order, (QStringList{"m2", "m3", "m1"}));
        // Joins three columns into one text: the operation send, the empty object {} and 0
        // attempts. put takes none of these, so they are the values of a fresh row.
        QCOMPARE(file.rawColumn(QStringLiteral("SELECT op || payload || attempts FROM outbox LIMIT 1")),
                 QStringList{"send{}0"});
        outbox::remove(*db, QStringLiteral("m3"));
        QCOMPARE(outbox::rows(*db).size(), 2);
    }

    void devicesOfRecipients()
    {
        TempDatabase file;
        auto db = file.open();
        remote_devices::put(*db, {QStringLiteral("d1"), QStringLiteral("me"), 1});
        remote_devices::put(*db, {QStringLiteral("d2"), QStringLiteral("me"), 2});
        remote_devices::put(*db, {QStringLiteral("d3"), QStringLiteral("peer"), 1});
        remote_devices::put(*db, {QStringLiteral("d4"), QStringLiteral("other"), 1});
        QStringList ids;
        // The quote and dashes must be taken as part of the name, which then matches no user. Of
        // the two devices of me, d1 is left out because the last argument excludes it.
        for (const auto &d : remote_devices::ofUsers(*db, {QStringLiteral("me"), QStringLiteral("peer'--")}, QStringLiteral("d1")))
            ids << d.deviceId;
        QCOMPARE(ids, QStringList{"d2"});
        ids.clear();
        // With the right name d3 joins in, while d4 stays out because its user was not asked for.
        for (const auto &d : remote_devices::ofUsers(*db, {QStringLiteral("me"), QStringLiteral("peer")}, QStringLiteral("d1")))
            ids << d.deviceId;
        QCOMPARE(ids, (QStringList{"d2", "d3"}));
        // Removes every device of this user and leaves d3, which belongs to another one.
        remote_devices::removeAllOf(*db, QStringLiteral("me"));
        QVERIFY(!remote_devices::find(*db, QStringLiteral("d2")));
        QCOMPARE(remote_devices::find(*db, QStringLiteral("d3"))->userId, QStringLiteral("peer"));
    }
};

// The moc include after this is required because the Q_OBJECT class is defined in a .cpp file.
// Without it the meta-object code would be missing at link time.
VARNEL_TEST(TestOnlineRepositoryWire)
#include "test_online_repository_wire.moc"
