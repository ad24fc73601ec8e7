// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/time.h"
#include "crypto/e2ee.h"
#include "data/chat_store.h"
#include "data/database.h"
#include "core/text.h"
#include "repo/online/e2e_payload.h"
#include "repo/online/message_ingest.h"
#include "repo/online/remote_objects.h"
#include "temp_database.h"
#include "test_registry.h"

#include <QTest>

namespace {

// Checks how MessageIngest takes in messages from the server: a failing message costs only itself,
// a repeated one is not fresh, and the chat's time and sequence follow what was stored. For each
// test init() empties the tables and stores chat c1 with "me" as a member. The helpers build
// messages and key bundles in the server's form, and the results are read back through the store
// or by SQL.
RemoteMessage plain(const QString &id, const QString &chatId, int64_t seq, const QString &sender)
{
    RemoteMessage m;
    m.id = id;
    m.chatId = chatId;
    m.seq = seq;
    m.senderId = sender;
    m.kind = QStringLiteral("text");
    // The time grows with the sequence number, so both give the same order unless a test overrides
    // the time.
    m.createdAt = timeutil::fromMs(1'700'000'000'000LL + seq);
    m.body = QStringLiteral("text ") + id;
    return m;
}

// This device's bundle as a peer's device reads it from the server.
Json bundleOf(E2ee &e2ee, int32_t deviceNumber)
{
    const Json payload = e2ee.uploadPayload(true);
    Json bundle = Json::object();
    bundle["device_number"] = deviceNumber;
    for (const char *field : {"registration_id", "identity_key", "signed_prekey_id", "signed_prekey",
                              "signed_prekey_signature"})
        bundle[field] = payload[field];
    // The upload carries a list of one-time keys, but a bundle hands out a single one, so the list
    // must not be empty.
    bundle["one_time_prekey"] = payload["one_time_prekeys"].at(0);
    return bundle;
}

} // namespace

class TestMessageIngest : public QObject
{
    Q_OBJECT

    TempDatabase _file;
    std::unique_ptr<AppDatabase> _db;
    std::unique_ptr<ChatStore> _store;
    std::unique_ptr<E2ee> _e2ee;

    // Sorting by id makes the result independent of the order in which the messages were stored.
    QStringList storedIds()
    {
        QStringList ids;
        Statement st = _db->prepare(QStringLiteral("SELECT id FROM messages ORDER BY id"));
        while (st.next())
            ids << st.text(0);
        return ids;
    }

private Q_SLOTS:
    void init()
    {
        _db = _file.open();
        // The tests share one database file, so rows of the previous test are still there.
        // Dependent rows go first, so none refers to a chat already deleted.
        _db->exec("DELETE FROM attachments; DELETE FROM messages; DELETE FROM chat_members; DELETE FROM chats;");
        _store = std::make_unique<ChatStore>(*_db);
        _e2ee = std::make_unique<E2ee>(*_db);
        _store->upsertChat(QStringLiteral("c1"), ChatType::group, QStringLiteral("T"), QStringLiteral("me"),
                           timeutil::fromMs(1), timeutil::fromMs(1));
        _store->addMember(QStringLiteral("c1"), QStringLiteral("me"));
    }
    void cleanup()
    {
        // The store and the encryption object were built on the database, so it is released last.
        _e2ee.reset();
        _store.reset();
        _db.reset();
    }

    // In one page: a message whose envelope opens to no payload fails after its decryption
    // wrote the session, and one of a chat that is not stored fails at once. Neither keeps the
    // rest out, and the session still opens what the peer sent after them.
    void failedMessagesLeaveTheRestOfThePage()
    {
        TempDatabase peerFile;
        auto peerDb = peerFile.open();
        // The peer has a database of its own, and with it separate keys and sessions.
        E2ee peer(*peerDb);
        peer.ensureIdentity();
        // The identity has to exist before bundleOf() can read its public keys.
        _e2ee->ensureIdentity();
        peer.processBundle(QStringLiteral("me"), bundleOf(*_e2ee, 1));
        // Each call moves the peer's session on. A braced list is evaluated from left to right, so
        // m1, m2 and m5 are encrypted in the order in which they are later opened.
        auto sealed = [&](const QString &id, int64_t seq, const QByteArray &payload) {
            RemoteMessage m = plain(id, QStringLiteral("c1"), seq, QStringLiteral("peer"));
            // An encrypted message carries its content only in the envelope, so the readable body
            // set by plain() is removed.
            m.body.reset();
            m.encrypted = true;
            m.senderDeviceNumber = 2;
            const SealedEnvelope envelope = peer.encrypt(QStringLiteral("me"), 1, payload);
            m.envelope = RemoteEnvelope{envelope.type, text::toBase64(envelope.ciphertext)};
            return m;
        };
        const QList<RemoteMessage> page{
            sealed(QStringLiteral("m1"), 1, writeE2ePayload(E2ePayload{.text = QStringLiteral("one")})),
            sealed(QStringLiteral("m2"), 2, "not a payload"),
            plain(QStringLiteral("m3"), QStringLiteral("gone"), 3, QStringLiteral("peer")),
            plain(QStringLiteral("m4"), QStringLiteral("c1"), 4, QStringLiteral("me")),
            sealed(QStringLiteral("m5"), 5, writeE2ePayload(E2ePayload{.text = QStringLiteral("five")})),
        };

        const auto outcomes = MessageIngest(*_db, *_store, *_e2ee, QStringLiteral("me"), 1).page(page);

        // There is one outcome for each message, at the same index; a failed one leaves an empty
        // optional and does not shorten the list.
        QCOMPARE(outcomes.size(), size_t(5));
        QVERIFY(outcomes[0] && outcomes[0]->fresh);
        QVERIFY(!outcomes[1]);
        QVERIFY(!outcomes[2]);
        QVERIFY(outcomes[3] && !outcomes[3]->fresh); // my own message needs no receipt
        QVERIFY(outcomes[4] && outcomes[4]->fresh);
        QCOMPARE(storedIds(), QStringList({"m1", "m4", "m5"}));
        QCOMPARE(_store->getMessage(QStringLiteral("m5"), QStringLiteral("me"))->text, QStringLiteral("five"));
        // Being stored is not enough: the flag must be unset, which shows that m5 was really
        // opened.
        QVERIFY(!_store->getMessage(QStringLiteral("m5"), QStringLiteral("me"))->decryptFailed);
        // A transaction left open by one of the failures would take in the writes that follow.
        QVERIFY(!_db->inTransaction());
    }

    // The same message again is no fresh one, whether alone or in a page.
    void repeatedMessageIsNotFresh()
    {
        MessageIngest ingest(*_db, *_store, *_e2ee, QStringLiteral("me"), 1);
        const RemoteMessage m = plain(QStringLiteral("m1"), QStringLiteral("c1"), 1, QStringLiteral("peer"));
        QVERIFY(ingest.one(m).fresh);
        QVERIFY(!ingest.one(m).fresh);
        const auto outcomes = ingest.page({m, m});
        // A repeat is still a success: the outcome is present and only its fresh flag is false,
        // unlike the empty outcome of a failure.
        QVERIFY(outcomes[0] && !outcomes[0]->fresh);
        QVERIFY(outcomes[1] && !outcomes[1]->fresh);
        QCOMPARE(storedIds(), QStringList({"m1"}));
    }

    // The chat's last activity is the newest of what was stored, however the page is ordered;
    // a message that fails does not move it.
    void chatMovesOnToItsNewestStoredMessage_data()
    {
        QTest::addColumn<bool>("alone");
        QTest::addColumn<qint64>("chatBefore");
        QTest::addColumn<QList<qint64>>("seqs");
        QTest::addColumn<QList<qint64>>("times"); // 0: an invalid time, which fails the message
        QTest::addColumn<qint64>("updatedAt");
        QTest::addColumn<qint64>("lastSeq");
        const QList<qint64> shuffled{1'000'000'010, 1'000'000'030, 1'000'000'020};
        QTest::newRow("page out of order") << false << qint64(1) << QList<qint64>{1, 3, 2} << shuffled
                                           << qint64(1'000'000'030) << qint64(3);
        QTest::newRow("one by one out of order") << true << qint64(1) << QList<qint64>{1, 3, 2} << shuffled
                                                 << qint64(1'000'000'030) << qint64(3);
        // The failing message has the highest sequence, 9, yet both values stay at those of
        // message 2.
        QTest::newRow("newest one fails") << false << qint64(1) << QList<qint64>{1, 2, 9}
                                          << QList<qint64>{1'000'000'010, 1'000'000'020, 0} << qint64(1'000'000'020)
                                          << qint64(2);
        // Times before 1970 are negative. The later one is -500, and a maximum that began at 0
        // would wrongly give 0.
        QTest::newRow("before 1970") << false << qint64(-1000) << QList<qint64>{4} << QList<qint64>{-500}
                                     << qint64(-500) << qint64(4);
        // The two values move separately: the chat keeps its later time of 2000000000 while its
        // sequence still rises to 5.
        QTest::newRow("older than the chat") << false << qint64(2'000'000'000) << QList<qint64>{5}
                                             << QList<qint64>{1'000'000'000} << qint64(2'000'000'000) << qint64(5);
    }
    void chatMovesOnToItsNewestStoredMessage()
    {
        QFETCH(bool, alone);
        QFETCH(qint64, chatBefore);
        QFETCH(QList<qint64>, seqs);
        QFETCH(QList<qint64>, times);
        QFETCH(qint64, updatedAt);
        QFETCH(qint64, lastSeq);
        _db->prepare(QStringLiteral("UPDATE chats SET updated_at = %1 WHERE id = 'c1'").arg(chatBefore)).run();
        QList<RemoteMessage> page;
        for (qsizetype i = 0; i < seqs.size(); ++i) {
            RemoteMessage m = plain(QStringLiteral("m%1").arg(seqs[i]), QStringLiteral("c1"), seqs[i], QStringLiteral("peer"));
            // Only 0 stands for the invalid time; -500 is not zero and is converted like any other
            // value.
            m.createdAt = times[i] ? timeutil::fromMs(times[i]) : QDateTime();
            page << m;
        }
        MessageIngest ingest(*_db, *_store, *_e2ee, QStringLiteral("me"), 1);
        // Taken singly, the second message raises the time to 1000000030, and the third, with
        // 1000000020, must not pull it back.
        if (alone) {
            for (const RemoteMessage &m : page)
                ingest.one(m);
        } else {
            ingest.page(page);
        }
        Statement chat = _db->prepare(QStringLiteral("SELECT updated_at, last_seq FROM chats WHERE id = 'c1'"));
        QVERIFY(chat.next());
        QCOMPARE(chat.int64(0), updatedAt);
        QCOMPARE(chat.int64(1), lastSeq);
    }
};

VARNEL_TEST(TestMessageIngest)
#include "test_message_ingest.moc"
