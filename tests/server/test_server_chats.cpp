// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/server_state.h"
#include "server_client.h"
#include "test_registry.h"

#include <QTest>

namespace {

QString messagesPath(const QString &chat)
{
    return QStringLiteral("/api/v1/chats/") + chat + QStringLiteral("/messages");
}

// Builds one envelope for each id given, in the same order and with duplicates kept, so a test
// decides exactly which devices the server sees. The ciphertext is a fixed text because no test
// here reads it back; the type 3 is checked again in the paging test. No ids give an empty array,
// not null.
Json envelopesFor(const QStringList &deviceIds)
{
    Json out = Json::array();
    for (const QString &id : deviceIds)
        out.push_back(Json{{"device_id", id.toStdString()}, {"type", 3}, {"ciphertext", "Y2lwaGVy"}});
    return out;
}

// The message carries envelopes and no plain body field. The caller picks the id, so a test can
// look the stored message up by it or send the same id again after a refusal.
Json encryptedPost(const QString &id, const QStringList &deviceIds)
{
    return Json{{"id", id.toStdString()},
                {"kind", "text"},
                {"attachment_ids", Json::array()},
                {"encrypted", true},
                {"envelopes", envelopesFor(deviceIds)}};
}

// Turns a JSON list of strings into a type QCOMPARE can print and compare. The order is kept, so
// an expected list must stand in the order of the reply.
QStringList texts(const Json &list)
{
    QStringList out;
    for (const Json &item : list)
        out.append(jtext(item));
    return out;
}

} // namespace

// Drives the chat part of the test server through its HTTP API: who may see or change a chat,
// which devices an encrypted message must cover, paging, receipts, files and pre-keys. Every test
// builds a fresh server, most of them through World, so the rows of a data-driven test can't
// affect one another and message numbers can be written as constants. State is prepared by direct
// calls on the server object, then requests go through ServerClient with the bearer of the acting
// account. Results are read from the reply and, where the reply doesn't show an effect, from the
// server's own state.
class TestServerChats : public QObject
{
    Q_OBJECT

    // alice (desk + laptop) and bob (phone) with keys, carol without keys, in one direct chat
    // of alice and bob and one group of all three owned by alice.
    struct World
    {
        TestServer server;
        // aliceLaptop is a second device of the same user, not another user. eve is in neither
        // chat, which makes her the outsider in one test and the person to be added in another.
        TestAccount alice, aliceLaptop, bob, carol, eve;
        QString direct, group;
        World()
        {
            alice = server.createAccount(QStringLiteral("alice"));
            aliceLaptop = server.addDevice(alice);
            bob = server.createAccount(QStringLiteral("bob"));
            carol = server.createAccount(QStringLiteral("carol"));
            eve = server.createAccount(QStringLiteral("eve"));
            // carol's device gets no keys, and the envelope and role tests count on nobody seeding
            // her later. The 1 gives each of the other devices a single one-time pre-key; with
            // more, the second request in oneTimePrekeysAreHandedOutOnce would still receive one.
            for (const TestAccount &d : {alice, aliceLaptop, bob})
                server.seedKeys(d, 1);
            direct = server.createDirectChat(alice, bob);
            group = server.createGroup(alice, QStringLiteral("Team"), {bob, carol});
        }
    };

private Q_SLOTS:
    // An empty suffix addresses the chat itself and an empty body stands for a request without
    // JSON. Each row must be a request that succeeds for alice, because the test sends it a second
    // time as her.
    void outsidersSeeNothing_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("chat") << QByteArray("GET") << QString() << QByteArray();
        QTest::newRow("page") << QByteArray("GET") << QStringLiteral("/messages") << QByteArray();
        QTest::newRow("post") << QByteArray("POST") << QStringLiteral("/messages")
                              << QByteArray(R"({"id":"x","kind":"text","attachment_ids":[],"body":"hi"})");
        QTest::newRow("receipt") << QByteArray("POST") << QStringLiteral("/receipts")
                                 << QByteArray(R"({"delivered_seq":1})");
        QTest::newRow("rename") << QByteArray("PATCH") << QString() << QByteArray(R"({"title":"Mine"})");
    }
    void outsidersSeeNothing()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, suffix);
        QFETCH(QByteArray, body);
        World w;
        ServerClient client(w.server);
        const QString path = QStringLiteral("/api/v1/chats/") + w.group + suffix;
        // Parsing an empty text would throw, so a row without a body sends null instead.
        const Json json = body.isEmpty() ? Json(nullptr) : Json::parse(body.toStdString());
        const ServerReply outsider = client.send(method, path, json, w.eve.bearer());
        // The 404 doesn't tell an outsider that the group exists. A member who lacks a right gets
        // 403 instead, as rolesDecideRights shows.
        QCOMPARE(outsider.status, 404);
        QCOMPARE(outsider.errorCode(), QStringLiteral("not_found"));
        // This is the control: the same request from alice succeeds, so the 404 above came from
        // eve not being a member and not from a wrong path or body. It has to be alice and not
        // bob, since the rename row needs the group's owner.
        QCOMPARE(client.send(method, path, json, w.alice.bearer()).status, 200);
    }

    // The names in braces are placeholders, because the ids exist only after the test has built
    // its World. The column who knows alice and bob only.
    void rolesDecideRights_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path"); // {g} group, {d} direct, {bob}, {carol}, {alice}
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("member renames") << "bob" << QByteArray("PATCH") << "/api/v1/chats/{g}"
                                        << QByteArray(R"({"title":"X"})") << 403;
        // Blanks around the title must not make the rename fail. Just the status is checked here,
        // not the title that is stored.
        QTest::newRow("owner renames") << "alice" << QByteArray("PATCH") << "/api/v1/chats/{g}"
                                       << QByteArray(R"({"title":" X "})") << 200;
        // alice is refused although she may rename the group, so the right depends on the kind of
        // chat as well as on the person.
        QTest::newRow("direct renamed") << "alice" << QByteArray("PATCH") << "/api/v1/chats/{d}"
                                        << QByteArray(R"({"title":"X"})") << 403;
        QTest::newRow("member adds") << "bob" << QByteArray("POST") << "/api/v1/chats/{g}/members"
                                     << QByteArray(R"({"user_ids":["{eve}"]})") << 403;
        QTest::newRow("owner adds") << "alice" << QByteArray("POST") << "/api/v1/chats/{g}/members"
                                    << QByteArray(R"({"user_ids":["{eve}"]})") << 200;
        QTest::newRow("member removes other") << "bob" << QByteArray("DELETE") << "/api/v1/chats/{g}/members/{carol}"
                                              << QByteArray() << 403;
        // bob may delete his own membership but not carol's in the row before, so the rule has to
        // compare the member in the path with the caller, not just ask for the owner.
        QTest::newRow("member leaves") << "bob" << QByteArray("DELETE") << "/api/v1/chats/{g}/members/{bob}"
                                       << QByteArray() << 200;
        QTest::newRow("owner removes") << "alice" << QByteArray("DELETE") << "/api/v1/chats/{g}/members/{carol}"
                                       << QByteArray() << 200;
        QTest::newRow("owner removed") << "bob" << QByteArray("DELETE") << "/api/v1/chats/{g}/members/{alice}"
                                       << QByteArray() << 403;
    }
    void rolesDecideRights()
    {
        QFETCH(QString, who);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        World w;
        // The text is taken by value because replace changes the string in place. Path and body
        // both go through here: the body {"user_ids":["{eve}"]} gets eve's user id before it is
        // parsed. The braces of the JSON itself stay, since only the exact placeholders match.
        const auto fill = [&](QString text) {
            return text.replace(QLatin1String("{g}"), w.group)
                .replace(QLatin1String("{d}"), w.direct)
                .replace(QLatin1String("{alice}"), w.alice.userId)
                .replace(QLatin1String("{bob}"), w.bob.userId)
                .replace(QLatin1String("{carol}"), w.carol.userId)
                .replace(QLatin1String("{eve}"), w.eve.userId);
        };
        // Any name but alice means bob, so a row for a third person needs a change here first.
        const TestAccount &as = who == QLatin1String("alice") ? w.alice : w.bob;
        ServerClient client(w.server);
        const Json json = body.isEmpty() ? Json(nullptr) : Json::parse(fill(QString::fromUtf8(body)).toStdString());
        const ServerReply reply = client.send(method, fill(path), json, as.bearer());
        QCOMPARE(reply.status, status);
        if (status == 403)
            QCOMPARE(reply.errorCode(), QStringLiteral("forbidden"));
    }

    void messageRights()
    {
        World w;
        const int64_t seq = w.server.postText(w.alice, w.direct, QStringLiteral("hi"));
        QCOMPARE(seq, 1);
        // postText returns only the seq, while edit and delete address a message by its id, so the
        // id is taken from the store. The chat holds just this one message.
        const QString id = w.server.storedMessages(w.direct).front()->id;
        ServerClient client(w.server);
        const QString path = QStringLiteral("/api/v1/messages/") + id;
        // bob belongs to the chat and may read the message, so he gets 403 and not 404. His
        // attempts come before alice's edit and delete, while there is still an unchanged message
        // for him to be refused on.
        QCOMPARE(client.send("PATCH", path, Json{{"body", "mine"}}, w.bob.bearer()).status, 403);
        QCOMPARE(client.send("DELETE", path, nullptr, w.bob.bearer()).status, 403);
        QCOMPARE(client.send("PATCH", path, Json{{"body", "edited"}}, w.alice.bearer()).status, 200);
        QCOMPARE(w.server.storedMessage(id)->body.value(), QStringLiteral("edited"));
        QVERIFY(w.server.storedMessage(id)->editedAt.has_value());
        QCOMPARE(client.send("DELETE", path, nullptr, w.alice.bearer()).status, 200);
        const ServerReply page = client.send("GET", messagesPath(w.direct), nullptr, w.bob.bearer());
        // A deleted message stays in the page as an entry with deleted_at and without its text, so
        // a client that already shows it can learn of the deletion from the page.
        QVERIFY(page.json["messages"][0].contains("deleted_at"));
        QVERIFY(!page.json["messages"][0].contains("body"));
    }

    // alice posts from her desk into the direct chat, so the right set is her laptop and bob's
    // phone, without the sending device. The column extra lists what was sent but not wanted,
    // missing what was wanted but not sent; a row where both are empty must be accepted.
    void envelopeSetMustMatchDevices_data()
    {
        QTest::addColumn<QStringList>("devices"); // names: laptop, bob, carol, desk (the sender), ghost
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QStringList>("missing");
        QTest::newRow("exact") << QStringList{"laptop", "bob"} << QStringList() << QStringList();
        QTest::newRow("own other device left out") << QStringList{"bob"} << QStringList() << QStringList{"laptop"};
        QTest::newRow("sending device named") << QStringList{"laptop", "bob", "desk"} << QStringList{"desk"}
                                              << QStringList();
        QTest::newRow("unknown device") << QStringList{"laptop", "bob", "ghost"} << QStringList{"ghost"}
                                        << QStringList();
        QTest::newRow("device without keys") << QStringList{"laptop", "bob", "carol"} << QStringList{"carol"}
                                             << QStringList();
    }
    void envelopeSetMustMatchDevices()
    {
        QFETCH(QStringList, devices);
        QFETCH(QStringList, extra);
        QFETCH(QStringList, missing);
        World w;
        const QMap<QString, QString> ids{{"laptop", w.aliceLaptop.deviceId}, {"bob", w.bob.deviceId},
                                         {"carol", w.carol.deviceId},       {"desk", w.alice.deviceId},
                                         {"ghost", QStringLiteral("ghost-device")}};
        // Names become ids and are sorted, so the order of names in a row doesn't matter. No row
        // expects more than one id in a list; a row with two would also need the server to answer
        // in sorted order, because texts keeps the order of the reply. A misspelt name silently
        // becomes an empty id.
        const auto map = [&](const QStringList &names) {
            QStringList out;
            for (const QString &n : names)
                out.append(ids.value(n));
            std::sort(out.begin(), out.end());
            return out;
        };
        ServerClient client(w.server);
        const ServerReply reply =
            client.send("POST", messagesPath(w.direct), encryptedPost(QStringLiteral("m1"), map(devices)), w.alice.bearer());
        if (extra.isEmpty() && missing.isEmpty()) {
            QCOMPARE(reply.status, 200);
            QCOMPARE(reply.json["seq"].get<int64_t>(), 1);
            // One envelope for the laptop and one for bob's phone.
            QCOMPARE(int(w.server.storedMessage(QStringLiteral("m1"))->envelopes.size()), 2);
            return;
        }
        QCOMPARE(reply.status, 409);
        QCOMPARE(reply.errorCode(), QStringLiteral("stale_devices"));
        QCOMPARE(texts(reply.json["error"]["details"]["extra_devices"]), map(extra));
        QCOMPARE(texts(reply.json["error"]["details"]["missing_devices"]), map(missing));
        // A refused post leaves nothing behind, so the client can correct the device set and send
        // again with the same id.
        QVERIFY(!w.server.storedMessage(QStringLiteral("m1")));
    }

    void revokedDevicesAndStaleSwitches()
    {
        World w;
        ServerClient client(w.server);
        w.server.invoke(w.alice, "DELETE", QStringLiteral("/api/v1/devices/") + w.aliceLaptop.deviceId);
        // This set was right until the laptop was revoked. Now only bob's phone is wanted, so the
        // laptop comes back as extra.
        const QStringList withLaptop{w.aliceLaptop.deviceId, w.bob.deviceId};
        ServerReply reply = client.send("POST", messagesPath(w.direct), encryptedPost("m1", withLaptop), w.alice.bearer());
        QCOMPARE(texts(reply.json["error"]["details"]["extra_devices"]), QStringList{w.aliceLaptop.deviceId});

        // A stale key list still names the revoked laptop, once.
        w.server.listStaleDevice(w.aliceLaptop.deviceId, 1);
        const QString keysPath = QStringLiteral("/api/v1/users/") + w.alice.userId + QStringLiteral("/keys");
        // The first answer holds the bundle of alice's desk and the stale one of the laptop, which
        // makes 2. That uses up the count of 1 given to listStaleDevice, so the same request then
        // gives 1.
        QCOMPARE(client.send("GET", keysPath, nullptr, w.bob.bearer()).json["bundles"].size(), size_t(2));
        QCOMPARE(client.send("GET", keysPath, nullptr, w.bob.bearer()).json["bundles"].size(), size_t(1));

        // A right set is refused while the server is told to report an extra device.
        w.server.reportExtraDevice(QStringLiteral("phantom"), 2);
        // Two rounds match the count of 2 given to reportExtraDevice. Another round would be
        // accepted and fail the check for 409.
        for (int i = 0; i < 2; ++i) {
            reply = client.send("POST", messagesPath(w.direct), encryptedPost("m2", {w.bob.deviceId}), w.alice.bearer());
            QCOMPARE(reply.status, 409);
            QCOMPARE(texts(reply.json["error"]["details"]["extra_devices"]), QStringList{"phantom"});
        }
        // The count is spent, so the unchanged post goes through. It reuses the id m2, which also
        // shows that the two refusals did not take the id.
        reply = client.send("POST", messagesPath(w.direct), encryptedPost("m2", {w.bob.deviceId}), w.alice.bearer());
        QCOMPARE(reply.status, 200);
    }

    void repostAnswersTheStoredSeq()
    {
        World w;
        ServerClient client(w.server);
        const Json post{{"id", "m1"}, {"kind", "text"}, {"attachment_ids", Json::array()}, {"body", "once"}};
        // bob's message takes seq 1 so that alice's gets 2. A repeat that simply answered 1 would
        // then be noticed.
        w.server.postText(w.bob, w.direct, QStringLiteral("before"));
        QCOMPARE(client.send("POST", messagesPath(w.direct), post, w.alice.bearer()).json["seq"].get<int64_t>(), 2);
        // Taken after the first post and before the repeat: the number of bob's events must not
        // grow, or he would be told of the same message twice.
        const size_t events = w.server.state().users.at(w.bob.userId).events.size();
        QCOMPARE(client.send("POST", messagesPath(w.direct), post, w.alice.bearer()).json["seq"].get<int64_t>(), 2);
        QCOMPARE(w.server.storedMessages(w.direct).size(), size_t(2));
        QCOMPARE(w.server.state().users.at(w.bob.userId).events.size(), events);
        // Another sender cannot take the id over.
        QCOMPARE(client.send("POST", messagesPath(w.direct), post, w.bob.bearer()).errorCode(),
                 QStringLiteral("duplicate_id"));
        // With the switch off, the very post that was answered with seq 2 a moment ago is refused
        // with 409, even for its own sender.
        w.server.setIdempotentReposts(false);
        QCOMPARE(client.send("POST", messagesPath(w.direct), post, w.alice.bearer()).status, 409);
    }

    void pagesAreNewestFirstWithOwnEnvelope()
    {
        World w;
        ServerClient client(w.server);
        // Gives the chat four encrypted messages, m1 to m4, with seq 1 to 4; the page checks below
        // depend on these numbers.
        for (int i = 1; i <= 4; ++i) {
            const QString id = QStringLiteral("m%1").arg(i);
            const Json body = encryptedPost(id, {w.aliceLaptop.deviceId, w.bob.deviceId});
            QCOMPARE(client.send("POST", messagesPath(w.direct), body, w.alice.bearer()).status, 200);
        }
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("limit"), QStringLiteral("2"));
        // The bound itself is left out: below 4 there are 3, 2 and 1, and the limit of 2 keeps the
        // newest two, so the page is 3 and then 2. A client pages back by passing the lowest seq
        // it has.
        query.addQueryItem(QStringLiteral("before_seq"), QStringLiteral("4"));
        const ServerReply page = client.send("GET", messagesPath(w.direct), nullptr, w.bob.bearer(), 10000, query);
        QCOMPARE(page.json["messages"].size(), size_t(2));
        QCOMPARE(page.json["messages"][0]["seq"].get<int64_t>(), 3);
        QCOMPARE(page.json["messages"][1]["seq"].get<int64_t>(), 2);
        // The post carried a list of envelopes, but a page holds a single one under envelope, the
        // one for the asking device.
        QCOMPARE(page.json["messages"][0]["envelope"]["type"].get<int>(), 3);
        QCOMPARE(page.json["messages"][0]["sender_device_number"].get<int>(), w.alice.deviceNumber);
        // The sending device has no envelope of its own.
        const ServerReply mine = client.send("GET", messagesPath(w.direct), nullptr, w.alice.bearer());
        QVERIFY(!mine.json["messages"][0].contains("envelope"));
        QCOMPARE(mine.json["messages"][0]["encrypted"].get<bool>(), true);
        // addQueryItem appends and does not replace, so without the removal the query would hold
        // before_seq twice, as 4 and as 1. Nothing lies below seq 1, hence the empty page.
        query.removeQueryItem(QStringLiteral("before_seq"));
        query.addQueryItem(QStringLiteral("before_seq"), QStringLiteral("1"));
        QCOMPARE(client.send("GET", messagesPath(w.direct), nullptr, w.bob.bearer(), 10000, query).json["messages"].size(),
                 size_t(0));
    }

    void savedChatTakesEmptyEnvelopes()
    {
        TestServer server;
        const TestAccount alice = server.createAccount(QStringLiteral("alice"));
        server.seedKeys(alice);
        const QString saved = server.createSavedChat(alice);
        // Asking again gives the same chat, so an account has one saved chat however often it is
        // created.
        QCOMPARE(server.createSavedChat(alice), saved);
        ServerClient client(server);
        const ServerReply chat = client.send("GET", QStringLiteral("/api/v1/chats/") + saved, nullptr, alice.bearer());
        QCOMPARE(chat.json["members"].size(), size_t(1));
        // alice's only device is the sender, so no device is left that needs an envelope. An empty
        // list is therefore the exact set and must not be refused as incomplete.
        QCOMPARE(client.send("POST", messagesPath(saved), encryptedPost("m1", {}), alice.bearer()).status, 200);
    }

    void receiptsOnlyRise()
    {
        World w;
        for (int i = 0; i < 3; ++i)
            w.server.postText(w.alice, w.direct, QStringLiteral("m"));
        ServerClient client(w.server);
        const QString path = QStringLiteral("/api/v1/chats/") + w.direct + QStringLiteral("/receipts");
        // The chat's last seq is 3. The first receipt sets both marks to 2, the second asks for
        // delivered 1 and changes nothing, and the third asks for 99 and gets 3. The read mark
        // stays at 2 because the later receipts don't name it.
        client.send("POST", path, Json{{"read_seq", 2}, {"delivered_seq", 2}}, w.bob.bearer());
        client.send("POST", path, Json{{"delivered_seq", 1}}, w.bob.bearer());
        client.send("POST", path, Json{{"delivered_seq", 99}}, w.bob.bearer());
        const ServerMember *bob = w.server.state().chats.at(w.direct).member(w.bob.userId);
        QCOMPARE(bob->lastReadSeq, 2);
        QCOMPARE(bob->lastDeliveredSeq, 3); // capped at the chat's last seq
        // alice, the other member, is told of the rise, and her event carries the value that was
        // stored, not the 99 that was sent.
        const ServerEvent &last = w.server.state().users.at(w.alice.userId).events.back();
        QCOMPARE(last.type, QStringLiteral("receipt"));
        QCOMPARE(last.payload["last_delivered_seq"].get<int64_t>(), 3);
    }

    void filesHaveALimitAndStayInTheirChat()
    {
        World w;
        w.server.setMaxUploadBytes(1000);
        ServerClient client(w.server);
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("chat_id"), w.direct);
        // A plus sign in a query string is often read as a blank, so a name with both shows
        // whether each survives encoding and decoding.
        query.addQueryItem(QStringLiteral("name"), QStringLiteral("a b+c.txt"));
        const ServerReply big = client.sendRaw("POST", QStringLiteral("/api/v1/files"), QByteArray(1001, 'x'),
                                               "text/plain", w.alice.bearer(), query);
        QCOMPARE(big.status, 413);
        QCOMPARE(big.errorCode(), QStringLiteral("too_large"));
        // The limit is inclusive: 1000 bytes pass where 1001 were refused.
        const ServerReply ok = client.sendRaw("POST", QStringLiteral("/api/v1/files"), QByteArray(1000, 'y'),
                                              "text/plain", w.alice.bearer(), query);
        QCOMPARE(ok.status, 200);
        const QString fileId = jtext(ok.json["id"]);
        QCOMPARE(w.server.state().files.at(fileId).name, QStringLiteral("a b+c.txt"));

        const QString filePath = QStringLiteral("/api/v1/files/") + fileId;
        QCOMPARE(client.send("GET", filePath, nullptr, w.bob.bearer()).body, QByteArray(1000, 'y'));
        // carol shares the group with alice but is not in the direct chat the file was uploaded
        // to, so to her the file does not exist.
        QCOMPARE(client.send("GET", filePath, nullptr, w.carol.bearer()).status, 404);
        // Attachments must come from the message's own chat.
        const Json foreign{{"id", "m1"}, {"kind", "file"}, {"attachment_ids", {fileId.toStdString()}}};
        QCOMPARE(client.send("POST", messagesPath(w.group), foreign, w.alice.bearer()).errorCode(),
                 QStringLiteral("bad_attachment"));
        // The same body is accepted here because the upload named this chat as its chat_id. The
        // refusal in the group has not used up the id m1.
        QCOMPARE(client.send("POST", messagesPath(w.direct), foreign, w.alice.bearer()).status, 200);
        const ServerReply page = client.send("GET", messagesPath(w.direct), nullptr, w.bob.bearer());
        QCOMPARE(page.json["messages"][0]["attachments"][0]["size"].get<int64_t>(), 1000);
        QCOMPARE(page.json["messages"][0]["attachments"][0]["mime"].get<std::string>(), "text/plain");
    }

    void oneTimePrekeysAreHandedOutOnce()
    {
        World w; // bob's phone has one one-time pre-key
        ServerClient client(w.server);
        const QString keysPath = QStringLiteral("/api/v1/users/") + w.bob.userId + QStringLiteral("/keys");
        const ServerReply first = client.send("GET", keysPath, nullptr, w.alice.bearer());
        QCOMPARE(first.json["bundles"].size(), size_t(1));
        QCOMPARE(jtext(first.json["bundles"][0]["device_id"]), w.bob.deviceId);
        QVERIFY(first.json["bundles"][0]["one_time_prekey"].is_object());
        // The first request spent the only one-time pre-key. The bundle is still handed out, with
        // null in that place, so callers must be ready for a bundle without one.
        const ServerReply second = client.send("GET", keysPath, nullptr, w.alice.bearer());
        QVERIFY(second.json["bundles"][0]["one_time_prekey"].is_null());
        // The path names no user: the count is for the bearer, so bob has to ask for himself.
        QCOMPARE(client.send("GET", QStringLiteral("/api/v1/keys/count"), nullptr, w.bob.bearer())
                     .json["one_time_prekeys"]
                     .get<int>(),
                 0);
        // These values are refused with a code of their own, bad_keys, which lets a client tell
        // unusable keys from a request that is malformed in general.
        const ServerReply bad = client.send("PUT", QStringLiteral("/api/v1/keys"),
                                            Json{{"registration_id", 1},
                                                 {"identity_key", "AAAA"},
                                                 {"signed_prekey_id", 1},
                                                 {"signed_prekey", "AAAA"},
                                                 {"signed_prekey_signature", "AAAA"},
                                                 {"one_time_prekeys", Json::array()}},
                                            w.bob.bearer());
        QCOMPARE(bad.status, 400);
        QCOMPARE(bad.errorCode(), QStringLiteral("bad_keys"));
    }
};

// The .moc file included after this holds the code Qt's moc generates for the class; a Q_OBJECT
// class defined in a .cpp file doesn't link without it.
VARNEL_TEST(TestServerChats)
#include "test_server_chats.moc"
