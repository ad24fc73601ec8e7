// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text.h"
#include "core/time.h"
#include "crypto/e2ee.h"
#include "crypto/signal_error.h"
#include "crypto/signal_crypto_provider.h"
#include "crypto/signal_identity_store.h"
#include "crypto/signal_prekey_store.h"
#include "crypto/signal_ref.h"
#include "crypto_test_support.h"
#include "temp_database.h"
#include "test_registry.h"

#include <QTest>

#include <protocol.h>

namespace {

// One device of one account: its own database and E2ee.
struct Device
{
    // In the initialiser list the inner names are the parameters, which hide the members. The
    // database is opened in the body, once file exists, and E2ee is built on top of it.
    Device(QString user, int32_t number, const Clock &clock) : user(std::move(user)), number(number)
    {
        db = file.open();
        e2ee = std::make_unique<E2ee>(*db, clock);
    }
    // E2ee goes first because it was built on *db; the database then closes before file is
    // destroyed.
    ~Device()
    {
        e2ee.reset();
        db.reset();
    }

    // The bundle the server would hand out for this device, with the one-time key of the given
    // index, null, or absent (-1 and -2).
    Json bundle(int oneTime = 0)
    {
        // The argument true is needed here: without it the payload lists no one-time keys, and the
        // index below would find nothing.
        const Json payload = e2ee->uploadPayload(true);
        Json b = Json::object();
        b["device_number"] = number;
        b["registration_id"] = payload["registration_id"];
        b["identity_key"] = payload["identity_key"];
        b["signed_prekey_id"] = payload["signed_prekey_id"];
        b["signed_prekey"] = payload["signed_prekey"];
        b["signed_prekey_signature"] = payload["signed_prekey_signature"];
        // The index counts from zero while key ids start at 1, so on a fresh device index 4 picks
        // key id 5. An index past the end throws from at().
        if (oneTime >= 0)
            b["one_time_prekey"] = payload["one_time_prekeys"].at(size_t(oneTime));
        else if (oneTime == -1)
            b["one_time_prekey"] = nullptr;
        return b;
    }
    // Needs ensureIdentity() to have run, since uploadPayload() throws without a local identity.
    QByteArray identityKey()
    {
        return *text::fromBase64Strict(json::toQString(e2ee->uploadPayload()["identity_key"]));
    }
    QStringList tables() { return signalTables(*db); }

    QString user;
    int32_t number;
    // Declared before db and e2ee, so it is destroyed after them.
    TempDatabase file;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<E2ee> e2ee;
};

QByteArray b64(const Json &value)
{
    const auto bytes = text::fromBase64Strict(json::toQString(value));
    // Bad base64 becomes a ten-byte text, so the callers' checks for 33 or 64 bytes fail with a
    // readable value instead of dereferencing an empty optional.
    return bytes ? *bytes : QByteArray("not base64");
}

// The cause of a failed decryption, checking that nothing else comes out and that the
// receiver's stores are left as they were.
QString decryptFailure(Device &to, const Device &from, int type, const QByteArray &ciphertext)
{
    // The snapshot holds the contents of all five key-store tables, so even a changed record in an
    // existing row is noticed.
    const QStringList before = to.tables();
    // This value remains if decrypt() returns normally. It matches no exception name, so an
    // unexpected success fails the caller's comparison.
    QString cause = QStringLiteral("decrypted");
    try {
        to.e2ee->decrypt(from.user, from.number, type, ciphertext);
    } catch (const DecryptionException &e) {
        cause = e.code();
        // The code and the text must agree, for example NoSessionException and
        // DecryptionException(NoSessionException).
        if (e.text() != QStringLiteral("DecryptionException(") + cause + u')')
            cause = QStringLiteral("bad text: ") + e.text();
    } catch (...) {
        // Other exceptions become text too, so one wrong result does not stop a caller that runs
        // through many cases.
        cause = QStringLiteral("not a DecryptionException");
    }
    // The suffix makes the result differ from the expected cause, so a changed store fails the
    // same comparison.
    if (to.tables() != before)
        cause += QStringLiteral(" (stores changed)");
    return cause;
}

// The sender's address comes from the Device, not from the envelope. Exceptions pass straight
// through to the test.
QByteArray decrypted(Device &to, const Device &from, const SealedEnvelope &envelope)
{
    return to.e2ee->decrypt(from.user, from.number, envelope.type, envelope.ciphertext);
}

} // namespace

// Runs whole conversations between devices that share nothing but bundles and envelopes, as each
// Device has its own database. The tests share _clock, which keeps its value from one test to the
// next, so expected times are read from it and never written as constants.
class TestE2ee : public QObject
{
    Q_OBJECT

    ManualClock _clock;

    // Each call makes a fresh identity, even for a name and number already used. Tests rely on
    // this: a second device("bob", 1) plays Bob's device after a reinstall.
    std::unique_ptr<Device> device(const char *user, int32_t number)
    {
        auto d = std::make_unique<Device>(QString::fromLatin1(user), number, _clock);
        d->e2ee->ensureIdentity();
        return d;
    }

    // Alice set the session up from Bob's bundle and Bob read her first message: his answers
    // are ordinary messages.
    void acquaint(std::unique_ptr<Device> &alice, std::unique_ptr<Device> &bob)
    {
        // The devices are returned through references because QCOMPARE leaves a failing function
        // with a plain return, which needs a void function.
        alice = device("alice", 1);
        bob = device("bob", 1);
        alice->e2ee->processBundle(bob->user, bob->bundle(0));
        // Bob's decryption creates his side of the session from the pre-key message, which is why
        // what he encrypts next has type 2 and not 3.
        QCOMPARE(decrypted(*bob, *alice, alice->e2ee->encrypt(bob->user, 1, "hi")), QByteArray("hi"));
    }

private Q_SLOTS:
    void ensureIdentityMakesEverythingOnce()
    {
        // Built directly, because device() would already have created the identity.
        Device d(QStringLiteral("alice"), 1, _clock);
        QVERIFY(!d.e2ee->initialized());
        const QString missing = QStringLiteral("Bad state: local identity not initialized");
        QCOMPARE(errorOf([&] { d.e2ee->uploadPayload(); }), missing);
        // The key has a valid size and type byte, so the missing local identity is the only thing
        // left to complain about.
        QCOMPARE(errorOf([&] { d.e2ee->safetyNumber(QStringLiteral("a"), QStringLiteral("b"), QByteArray(33, 5)); }),
                 missing);

        const Json payload = d.e2ee->ensureIdentity();
        QVERIFY(d.e2ee->initialized());
        QStringList keys;
        for (const auto &item : payload.items())
            keys << QString::fromStdString(item.key());
        // The order of the members is compared as well as their names.
        QCOMPARE(keys, QStringList({"registration_id", "identity_key", "signed_prekey_id", "signed_prekey",
                                    "signed_prekey_signature", "one_time_prekeys"}));
        const int64_t registrationId = payload["registration_id"].get<int64_t>();
        QVERIFY(registrationId >= 1 && registrationId <= 16380);
        const QByteArray identity = b64(payload["identity_key"]);
        const QByteArray signedPreKey = b64(payload["signed_prekey"]);
        const QByteArray signature = b64(payload["signed_prekey_signature"]);
        QCOMPARE(identity.size(), 33);
        // A serialised public key is the type byte 5 followed by 32 bytes of key.
        QCOMPARE(identity.at(0), '\x05');
        QCOMPARE(payload["signed_prekey_id"].get<int64_t>(), 1);
        QCOMPARE(signedPreKey.size(), 33);
        QCOMPARE(signedPreKey.at(0), '\x05');
        QCOMPARE(signature.size(), 64);

        // The signature is the identity key's over the serialised signed pre-key.
        auto ctx = newSignalContext();
        SignalRef<ec_public_key> identityKey;
        // The return codes differ: decoding reports success as 0, while the signature check below
        // reports a valid signature as 1.
        QCOMPARE(curve_decode_point(identityKey.out(), reinterpret_cast<const uint8_t *>(identity.constData()), 33,
                                    ctx.get()),
                 0);
        QCOMPARE(curve_verify_signature(identityKey.get(), reinterpret_cast<const uint8_t *>(signedPreKey.constData()),
                                        33, reinterpret_cast<const uint8_t *>(signature.constData()), 64),
                 1);

        // Its timestamp is the time it was made, in milliseconds.
        auto stored = d.db->cached("SELECT record FROM signal_signed_prekeys WHERE id = 1");
        // The payload carries no timestamp, so the record is read straight from the table and
        // decoded with the library.
        QVERIFY(stored.next());
        const QByteArray record = stored.blob(0);
        SignalRef<session_signed_pre_key> signedRecord;
        QCOMPARE(session_signed_pre_key_deserialize(signedRecord.out(), reinterpret_cast<const uint8_t *>(record.constData()),
                                                    size_t(record.size()), ctx.get()),
                 0);
        // Compared with the clock's present value; nothing in this test has moved it since the key
        // was made.
        QCOMPARE(session_signed_pre_key_get_timestamp(signedRecord.get()), uint64_t(_clock.nowMs()));

        const Json &preKeys = payload["one_time_prekeys"];
        QCOMPARE(preKeys.size(), size_t(100));
        for (size_t i = 0; i < preKeys.size(); ++i) {
            QCOMPARE(preKeys[i].size(), size_t(2));
            QCOMPARE(preKeys[i].begin().key(), std::string("key_id"));
            // Ids start at 1 and have no gaps, so the key at position i has id i + 1.
            QCOMPARE(preKeys[i]["key_id"].get<int64_t>(), int64_t(i + 1));
            const QByteArray key = b64(preKeys[i]["public_key"]);
            QCOMPARE(key.size(), 33);
            QCOMPARE(key.at(0), '\x05');
        }
        QCOMPARE(countRows(*d.db, "signal_identity"), 1);
        QCOMPARE(countRows(*d.db, "signal_signed_prekeys"), 1);
        QCOMPARE(countRows(*d.db, "signal_prekeys"), 100);

        // A second call makes nothing and gives the same payload.
        const QStringList before = d.tables();
        // Comparing the whole payload shows that no key was replaced, and the snapshot shows that
        // no row was written.
        QVERIFY(d.e2ee->ensureIdentity() == payload);
        QCOMPARE(d.tables(), before);
        // And so does a new E2ee over the same database.
        E2ee again(*d.db, _clock);
        // The second object never saw the keys being made, so its equal payload must come from the
        // database.
        QVERIFY(again.ensureIdentity() == payload);
    }

    void replenishContinuesAndWraps_data()
    {
        QTest::addColumn<int64_t>("highest");
        QTest::addColumn<int64_t>("firstId");
        QTest::addColumn<int64_t>("lastId");
        QTest::newRow("after the first batch") << int64_t(100) << int64_t(101) << int64_t(200);
        // 16777214 is the largest id; the next one is 1, not 0.
        QTest::newRow("at the top") << int64_t(16777214) << int64_t(1) << int64_t(100);
        // The ids 16777201 to 16777214 make 14 keys, and the remaining 86 take ids 1 to 86.
        QTest::newRow("across the top") << int64_t(16777200) << int64_t(16777201) << int64_t(86);
    }
    void replenishContinuesAndWraps()
    {
        QFETCH(int64_t, highest);
        QFETCH(int64_t, firstId);
        QFETCH(int64_t, lastId);
        auto d = device("alice", 1);
        // Leave one stored key, at the highest id.
        d->db->exec("DELETE FROM signal_prekeys");
        {
            auto context = newSignalContext();
            signal_protocol_key_helper_pre_key_list_node *head = nullptr;
            // The start id is highest and the count is 1, so the list holds a single key with
            // exactly that id.
            QCOMPARE(signal_protocol_key_helper_generate_pre_keys(&head, unsigned(highest), 1, context.get()), 0);
            // From here the list is freed on leaving the block. It stays the owner while head is
            // used for serialising below.
            PreKeyListPtr list(head);
            SignalBuffer record;
            QCOMPARE(session_pre_key_serialize(record.out(), signal_protocol_key_helper_key_list_element(head)), 0);
            // Storing through the real store gives the row the same form that replenish() finds in
            // normal use.
            SqlPreKeyStore(*d->db).storePreKey(uint32_t(highest), record.bytes());
        }

        const Json payload = d->e2ee->replenish();
        const Json &listed = payload["one_time_prekeys"];
        // Only the new batch is returned; the key stored by hand above is not in it.
        QCOMPARE(listed.size(), size_t(100));
        QCOMPARE(listed.front()["key_id"].get<int64_t>(), firstId);
        QCOMPARE(listed.back()["key_id"].get<int64_t>(), lastId);
        for (size_t i = 1; i < listed.size(); ++i) {
            const int64_t previous = listed[i - 1]["key_id"].get<int64_t>();
            // Follows the ids in the order they were made, so the one allowed step down is from
            // 16777214 to 1.
            QCOMPARE(listed[i]["key_id"].get<int64_t>(), previous == 16777214 ? 1 : previous + 1);
        }
        // The hundred new keys plus the one left from before, so the new ids did not overwrite it.
        QCOMPARE(countRows(*d->db, "signal_prekeys"), 101);
        // The full payload lists every stored key by id.
        const Json all = d->e2ee->uploadPayload(true)["one_time_prekeys"];
        // Here the order is by id, not by age: in the row across the top, ids 1 to 86 come before
        // 16777200.
        QCOMPARE(all.size(), size_t(101));
        for (size_t i = 1; i < all.size(); ++i)
            QVERIFY(all[i - 1]["key_id"].get<int64_t>() < all[i]["key_id"].get<int64_t>());
        QVERIFY(d->e2ee->uploadPayload()["one_time_prekeys"].empty());
    }

    void conversation_data()
    {
        QTest::addColumn<int>("oneTime");
        // Index 4 is the key with id 5, so the test also shows that the chosen key is used up and
        // not simply the first.
        QTest::newRow("with a one-time pre-key") << 4;
        QTest::newRow("one-time pre-key null") << -1;
        QTest::newRow("one-time pre-key absent") << -2;
    }
    // Alice has two devices, Bob one. Bob writes to both of Alice's devices, Alice answers from
    // one; the first messages are pre-key messages until an answer arrives.
    void conversation()
    {
        QFETCH(int, oneTime);
        auto alice1 = device("alice", 1);
        auto alice2 = device("alice", 2);
        auto bob = device("bob", 1);

        // Each of Alice's devices has its own keys, so Bob needs a bundle and a separate session
        // for each one.
        bob->e2ee->processBundle(alice1->user, alice1->bundle(oneTime));
        bob->e2ee->processBundle(alice2->user, alice2->bundle(oneTime));
        const SealedEnvelope first1 = bob->e2ee->encrypt(alice1->user, 1, "hello one");
        const SealedEnvelope first2 = bob->e2ee->encrypt(alice2->user, 2, "hello two");
        // Type 3 is a pre-key message, which carries the session set-up along with the text; type
        // 2 is an ordinary message.
        QCOMPARE(first1.type, 3);
        QCOMPARE(first2.type, 3);

        QCOMPARE(decrypted(*alice1, *bob, first1), QByteArray("hello one"));
        QCOMPARE(decrypted(*alice2, *bob, first2), QByteArray("hello two"));
        // The used one-time pre-key is gone; the others stay.
        QCOMPARE(countRows(*alice1->db, "signal_prekeys"), oneTime >= 0 ? 99 : 100);
        // The row is looked up by oneTime + 1 because ids start at 1 and the index at 0.
        if (oneTime >= 0)
            QVERIFY(!alice1->db->cached("SELECT 1 FROM signal_prekeys WHERE id = ?").bind(oneTime + 1).next());
        // Alice learned Bob's identity on the first message.
        QCOMPARE(alice1->e2ee->identityStore().identitiesOf(bob->user).size(), size_t(1));

        // Until Bob hears back, his messages still carry the set-up.
        const SealedEnvelope second = bob->e2ee->encrypt(alice1->user, 1, "still there?");
        QCOMPARE(second.type, 3);
        // The same one-time key is already gone, yet this reads: Alice has the session from the
        // first message and needs no second set-up.
        QCOMPARE(decrypted(*alice1, *bob, second), QByteArray("still there?"));

        const SealedEnvelope answer = alice1->e2ee->encrypt(bob->user, 1, "yes");
        // Alice's session came from Bob's message, so her first answer is already an ordinary one.
        QCOMPARE(answer.type, 2);
        QCOMPARE(decrypted(*bob, *alice1, answer), QByteArray("yes"));
        const SealedEnvelope third = bob->e2ee->encrypt(alice1->user, 1, QByteArray(5000, 'x'));
        // Reading the answer told Bob that Alice has the session, so he stops sending the set-up.
        QCOMPARE(third.type, 2);
        QCOMPARE(decrypted(*alice1, *bob, third), QByteArray(5000, 'x'));
        // An empty plaintext travels too.
        const SealedEnvelope empty = alice1->e2ee->encrypt(bob->user, 1, QByteArray());
        QCOMPARE(decrypted(*bob, *alice1, empty), QByteArray());

        // Both ends compute the same safety number.
        const QString number = alice1->e2ee->safetyNumber(alice1->user, bob->user, bob->identityKey());
        // Sixty digits and nothing else; the pattern below also rules out grouping spaces.
        QCOMPARE(number.size(), 60);
        QVERIFY(text::matchesWhole(QStringLiteral("[0-9]{60}"), number));
        // Bob passes the two parties in the opposite order and Alice's key instead of his own, and
        // still gets the same digits.
        QCOMPARE(bob->e2ee->safetyNumber(bob->user, alice1->user, alice1->identityKey()), number);
    }

    // Every failure is a DecryptionException naming its cause, and leaves the stores alone.
    void decryptFailures()
    {
        auto alice1 = device("alice", 1);
        auto alice2 = device("alice", 2);
        auto bob = device("bob", 1);
        bob->e2ee->processBundle(alice1->user, alice1->bundle(0));
        const SealedEnvelope preKeyMessage = bob->e2ee->encrypt(alice1->user, 1, "one");
        // Alice reads this and answers, and Bob reads the answer, so that message and unread below
        // are ordinary messages of an established session.
        QCOMPARE(decrypted(*alice1, *bob, preKeyMessage), QByteArray("one"));
        const SealedEnvelope answer = alice1->e2ee->encrypt(bob->user, 1, "two");
        QCOMPARE(decrypted(*bob, *alice1, answer), QByteArray("two"));
        const SealedEnvelope message = bob->e2ee->encrypt(alice1->user, 1, "three");
        QCOMPARE(message.type, 2);
        // Encrypted now but kept unread until the failure cases have run, to show that they did
        // not use up its key.
        const SealedEnvelope unread = bob->e2ee->encrypt(alice1->user, 1, "four");
        QCOMPARE(decrypted(*alice1, *bob, message), QByteArray("three"));

        QByteArray tampered = unread.ciphertext;
        // The first change hits the middle of the message, the next one its last byte, which
        // belongs to the MAC.
        tampered[tampered.size() / 2] = char(tampered.at(tampered.size() / 2) ^ 0x20);
        QByteArray badMac = unread.ciphertext;
        badMac[badMac.size() - 1] = char(badMac.at(badMac.size() - 1) ^ 0x01);

        // The pointers do not own the devices; the unique_ptrs above outlive the table.
        struct Case
        {
            const char *name;
            Device *to;
            int type;
            QByteArray ciphertext;
            const char *cause;
        };
        // The second device also holds pre-keys with id 1, so a set-up message meant for the first
        // device finds keys there but the wrong ones: it fails as an invalid message, not as an
        // unknown key id. The word garbage gives a different cause for each message type, because
        // each type has its own parser.
        const Case cases[] = {
            {"replayed pre-key message", alice1.get(), 3, preKeyMessage.ciphertext, "DuplicateMessageException"},
            {"replayed message", alice1.get(), 2, message.ciphertext, "DuplicateMessageException"},
            {"pre-key message for another device", alice2.get(), 3, preKeyMessage.ciphertext, "InvalidMessageException"},
            {"message without a session", alice2.get(), 2, unread.ciphertext, "NoSessionException"},
            {"tampered body", alice1.get(), 2, tampered, "InvalidMessageException"},
            {"tampered MAC", alice1.get(), 2, badMac, "InvalidMessageException"},
            {"garbage as pre-key message", alice1.get(), 3, "garbage", "InvalidVersionException"},
            {"garbage as message", alice1.get(), 2, "garbage", "InvalidArgumentException"},
            {"empty", alice1.get(), 2, QByteArray(), "InvalidArgumentException"},
            {"message read as pre-key message", alice1.get(), 3, unread.ciphertext,
             "InvalidProtocolBufferException"},
        };
        // Mismatches are collected, so one run reports every wrong case by name instead of
        // stopping at the first.
        QStringList wrong;
        for (const Case &c : cases) {
            const QString cause = decryptFailure(*c.to, *bob, c.type, c.ciphertext);
            if (cause != QLatin1String(c.cause))
                wrong << QLatin1String(c.name) + QStringLiteral(": ") + cause;
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));

        // The message that failed on its way still decrypts untouched.
        QCOMPARE(decrypted(*alice1, *bob, unread), QByteArray("four"));

        // Without the session, the replayed set-up message needs a one-time key that is gone.
        alice1->e2ee->deleteSession(bob->user, 1);
        // The first reading removed one-time key 1. While the session existed the same bytes
        // counted as a duplicate; now the set-up would have to be repeated, and its key is
        // missing.
        QCOMPARE(decryptFailure(*alice1, *bob, 3, preKeyMessage.ciphertext), QStringLiteral("InvalidKeyIdException"));

        // A failing store is a cause too, and a failure inside the caller's transaction keeps
        // that transaction usable.
        QString inside;
        try {
            alice1->db->tx([&] {
                // decryptFailure() reads all the tables again after the failure, which works only
                // if the outer transaction survived it.
                inside = decryptFailure(*alice1, *bob, 2, "garbage");
                // SQLite includes DROP TABLE in the transaction, so the table returns with the
                // rollback.
                alice1->db->exec("DROP TABLE signal_sessions");
                try {
                    // Called directly, because the snapshot in decryptFailure() would itself fail
                    // on the dropped table.
                    alice1->e2ee->decrypt(bob->user, 1, 2, unread.ciphertext);
                } catch (const DecryptionException &e) {
                    inside += u',' + e.text();
                }
                // Leaving the callback with an exception makes tx() roll back; the catch below
                // takes this one so the test can go on.
                throw std::runtime_error("undo the drop");
            });
        } catch (const std::runtime_error &) {
        }
        QCOMPARE(inside, QStringLiteral("InvalidArgumentException,DecryptionException(SqliteException)"));
        // The count succeeds only if the table is back, and it is 0 because the session was
        // deleted before the transaction.
        QCOMPARE(countRows(*alice1->db, "signal_sessions"), 0);
    }

    void encryptNeedsSession()
    {
        auto alice = device("alice", 1);
        QCOMPARE(errorOf([&] { alice->e2ee->encrypt(QStringLiteral("bob"), 1, "hi"); }),
                 QStringLiteral("NoSessionException: no session with this device"));
        // The failed attempt must not leave an empty session row behind.
        QCOMPARE(countRows(*alice->db, "signal_sessions"), 0);
    }

    void badBundles_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QByteArray>("value"); // JSON text, empty to remove the field
        QTest::addColumn<QString>("error");
        // Bundles from the server are untrusted shapes: a missing field, a wrong JSON type, a bad
        // range and bad base64 each have their own message, which names the field.
        QTest::newRow("no device number") << "device_number" << QByteArray() << "TypeError: device_number: missing";
        QTest::newRow("device number as text") << "device_number" << QByteArray("\"1\"")
                                               << "TypeError: device_number: not an integer";
        QTest::newRow("negative registration id") << "registration_id" << QByteArray("-1")
                                                  << "FormatException: registration_id out of range";
        QTest::newRow("identity key not base64") << "identity_key" << QByteArray("\"***\"")
                                                 << "FormatException: bad base64 in identity_key";
        // 44 characters without padding make 33 bytes, the right length, so the refusal is about
        // the type byte, which must be 5.
        QTest::newRow("identity key of type 4") << "identity_key"
                                                << QByteArray("\"BAICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgIC\"")
                                                << "InvalidKeyException";
        // The text decodes to only two bytes: valid base64, but no key.
        QTest::newRow("signed pre-key too short") << "signed_prekey" << QByteArray("\"BQI=\"") << "InvalidKeyException";
        // 64 bytes is the right length for a signature, so it reaches the check against the
        // identity key and fails there.
        QTest::newRow("signature of another key") << "signed_prekey_signature"
                                                  << QByteArray("\"" + QByteArray(64, 'A').toBase64() + "\"")
                                                  << "InvalidKeyException";
        QTest::newRow("one-time key as text") << "one_time_prekey" << QByteArray("\"x\"")
                                              << "TypeError: one_time_prekey";
        // The public key here is too short as well, but the missing id is what gets reported.
        QTest::newRow("one-time key without id") << "one_time_prekey" << QByteArray("{\"public_key\": \"BQI=\"}")
                                                 << "TypeError: key_id: missing";
    }
    void badBundles()
    {
        QFETCH(QString, field);
        QFETCH(QByteArray, value);
        QFETCH(QString, error);
        auto alice = device("alice", 1);
        auto bob = device("bob", 1);
        Json bundle = alice->bundle(0);
        // An empty value stands for an absent member, which is not the same as a member set to
        // JSON null.
        if (value.isEmpty())
            bundle.erase(field.toStdString());
        else
            bundle[field.toStdString()] = json::parse(value);
        // Taken after Bob's own identity exists, so any difference later comes from
        // processBundle() alone.
        const QStringList before = bob->tables();
        QCOMPARE(errorOf([&] { bob->e2ee->processBundle(alice->user, bundle); }), error);
        QCOMPARE(bob->tables(), before);
    }

    // A store failure reaches the caller unchanged through the library's C callbacks.
    void storeFailurePassesThrough()
    {
        auto alice = device("alice", 1);
        auto bob = device("bob", 1);
        // Bob keeps his own identity, but the store of other people's identities now fails when
        // the library asks it about Alice.
        bob->db->exec("DROP TABLE signal_identities");
        try {
            bob->e2ee->processBundle(alice->user, alice->bundle(0));
            QFAIL("no error");
        } catch (const SqliteException &e) {
            // The exception is the SqliteException itself. This differs from decrypt(), which
            // reports a store failure as DecryptionException(SqliteException).
            QVERIFY(e.message().contains(QLatin1String("signal_identities")));
        }
    }

    // Bob verified on Alice's side gets a new identity: sessions with the new key are refused
    // both ways until Alice withdraws the verification, and then the marks move as the table says.
    void verifiedDeviceWithNewKey()
    {
        std::unique_ptr<Device> alice, bob;
        acquaint(alice, bob);
        // An ordinary message in the old session, kept back to be tried after the stored key has
        // changed.
        const SealedEnvelope fromOldBob = bob->e2ee->encrypt(alice->user, 1, "old key");
        auto &identities = alice->e2ee->identityStore();
        // The mark applies to the key stored at this moment, which is the old Bob's.
        identities.setVerified(bob->user, 1, true);

        // Same name and device number, other identity key: to Alice this looks like Bob's device
        // with a changed key.
        auto newBob = device("bob", 1);
        const QStringList before = alice->tables();
        // First direction: Alice tries to start a session from the new key. The next step tries
        // the other one, with the new device starting it.
        QCOMPARE(errorOf([&] { alice->e2ee->processBundle(newBob->user, newBob->bundle(0)); }),
                 QStringLiteral("UntrustedIdentityException"));
        newBob->e2ee->processBundle(alice->user, alice->bundle(1));
        const SealedEnvelope fromNewBob = newBob->e2ee->encrypt(alice->user, 1, "new key");
        QCOMPARE(decryptFailure(*alice, *newBob, fromNewBob.type, fromNewBob.ciphertext),
                 QStringLiteral("UntrustedIdentityException"));
        // Neither refusal replaced the verified key, touched the session or used up a one-time
        // key.
        QCOMPARE(alice->tables(), before);

        // The stored key moves past the session's and is verified again: the old session is
        // refused for encrypting and for ordinary messages.
        QVERIFY(identities.saveIdentity({bob->user, 1}, newBob->identityKey()));
        // Now the new key is the verified one, while Alice's session still belongs to the old key.
        identities.setVerified(bob->user, 1, true);
        // The error text differs from the one for a bundle: here a session exists, but its key is
        // no longer the verified one.
        QCOMPARE(errorOf([&] { alice->e2ee->encrypt(bob->user, 1, "x"); }),
                 QStringLiteral("UntrustedIdentityException: the device's verified key changed"));
        QCOMPARE(decryptFailure(*alice, *bob, fromOldBob.type, fromOldBob.ciphertext),
                 QStringLiteral("UntrustedIdentityException"));

        // Back to the key of Alice's session, unverified: the new device's set-up is then
        // accepted and marked as a change.
        identities.saveIdentity({bob->user, 1}, bob->identityKey());
        // Both steps are needed: the first puts the stored key back in line with the session, the
        // second lifts the mark that made new keys refused.
        identities.setVerified(bob->user, 1, false);
        QVERIFY(identities.changedDevices(bob->user).empty());
        // Moves the time on, so that changed_at can match only the moment of the next decryption.
        _clock.advance(60'000);
        // The same envelope was refused earlier; it still reads because the refusal left its
        // one-time key in place.
        QCOMPARE(decrypted(*alice, *newBob, fromNewBob), QByteArray("new key"));
        auto listed = identities.identitiesOf(bob->user);
        // The new key replaces the old one in the same row, as there is one row for each name and
        // device.
        QCOMPARE(listed.size(), size_t(1));
        QCOMPARE(listed[0].identityKey, newBob->identityKey());
        QCOMPARE(listed[0].verified, false);
        QCOMPARE(identities.changedDevices(bob->user), std::vector<int32_t>{1});
        auto changedAt = alice->db->cached("SELECT changed_at FROM signal_identities WHERE name = 'bob'");
        QVERIFY(changedAt.next());
        QCOMPARE(changedAt.int64(0), _clock.nowMs());

        // Acknowledging clears the change mark but does not verify the key; that is the separate
        // step below.
        identities.acknowledgeChanges(bob->user);
        QVERIFY(identities.changedDevices(bob->user).empty());
        identities.setVerified(bob->user, 1, true);
        // Encrypting works with the mark set, because the session and the verified key now belong
        // to the same identity.
        const SealedEnvelope reply = alice->e2ee->encrypt(bob->user, 1, "welcome back");
        QCOMPARE(decrypted(*newBob, *alice, reply), QByteArray("welcome back"));
        QCOMPARE(identities.identitiesOf(bob->user)[0].verified, true);
    }

    // Bob's device comes back with a new identity, Alice accepts it and then verifies the new
    // key. The library keeps the old identity's session as an archived state and would decrypt
    // with it: such a message is refused and changes nothing, while the new identity's messages
    // go on decrypting.
    void archivedSessionOfReplacedKeyRefusedAfterVerification()
    {
        std::unique_ptr<Device> alice, bob;
        acquaint(alice, bob);
        const SealedEnvelope fromOldBob = bob->e2ee->encrypt(alice->user, 1, "old key");
        // A second message from the old session, held until the new session has moved on to
        // ordinary messages.
        const SealedEnvelope laterFromOldBob = bob->e2ee->encrypt(alice->user, 1, "old key again");
        QCOMPARE(fromOldBob.type, 2);

        auto newBob = device("bob", 1);
        // Bob is not verified yet, so Alice accepts the new identity, and its session takes the
        // place of the old one as the current state.
        newBob->e2ee->processBundle(alice->user, alice->bundle(1));
        QCOMPARE(decrypted(*alice, *newBob, newBob->e2ee->encrypt(alice->user, 1, "new key")), QByteArray("new key"));
        auto &identities = alice->e2ee->identityStore();
        identities.setVerified(bob->user, 1, true);
        // Makes sure that the verification just given covers the new key and not the old one.
        QCOMPARE(identities.identitiesOf(bob->user).at(0).identityKey, newBob->identityKey());

        // The address is the same for both Bobs, so only the identity of the session state that
        // fits the message tells them apart.
        QCOMPARE(decryptFailure(*alice, *bob, fromOldBob.type, fromOldBob.ciphertext),
                 QStringLiteral("UntrustedIdentityException"));

        // The new identity's session is untouched: pre-key messages, a reply, ordinary messages.
        QCOMPARE(decrypted(*alice, *newBob, newBob->e2ee->encrypt(alice->user, 1, "still new")),
                 QByteArray("still new"));
        // Reading this reply is what lets the new device stop sending pre-key messages, so the
        // next one has type 2.
        QCOMPARE(decrypted(*newBob, *alice, alice->e2ee->encrypt(bob->user, 1, "hello")), QByteArray("hello"));
        const SealedEnvelope ordinary = newBob->e2ee->encrypt(alice->user, 1, "ordinary");
        QCOMPARE(ordinary.type, 2);
        QCOMPARE(decrypted(*alice, *newBob, ordinary), QByteArray("ordinary"));
        // The check also holds for ordinary messages after the current session has been used in
        // both directions.
        QCOMPARE(decryptFailure(*alice, *bob, laterFromOldBob.type, laterFromOldBob.ciphertext),
                 QStringLiteral("UntrustedIdentityException"));

        // Nothing was lost: without the verification the old identity's message reads again.
        identities.setVerified(bob->user, 1, false);
        // This succeeds only if the earlier refusal did not save the advanced session, since a
        // used message key would make it a duplicate.
        QCOMPARE(decrypted(*alice, *bob, fromOldBob), QByteArray("old key"));
    }
};

VARNEL_TEST(TestE2ee)
#include "test_e2ee.moc"
