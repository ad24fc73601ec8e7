// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/time.h"
#include "crypto/signal_error.h"
#include "crypto/signal_identity_store.h"
#include "crypto/signal_prekey_store.h"
#include "crypto/signal_session_store.h"
#include "crypto/signal_signed_prekey_store.h"
#include "crypto_test_support.h"
#include "temp_database.h"
#include "test_registry.h"

#include <QTest>

#include <functional>

namespace {

// The two keys have the same length, 33 bytes, and the same first byte, so only a comparison of
// the other 32 bytes tells them apart.
const QByteArray keyA = QByteArray(1, '\x05') + QByteArray(32, 'a');
const QByteArray keyB = QByteArray(1, '\x05') + QByteArray(32, 'b');

// One row of signal_identities as the table holds it. The defaults stand for a missing row, so
// exists has to be checked before the other fields mean anything.
struct Marks
{
    bool exists = false;
    // Neither 0 nor 1, so a missing row cannot pass a check for either value.
    int64_t verified = -1;
    // Empty both for a missing row and for a NULL in the column.
    std::optional<int64_t> changedAt;
    QByteArray key;
};

Marks marksOf(AppDatabase &db, const QString &name, int device)
{
    // Reads the table past the store, so the checks see what was written and not the store's own
    // account of it.
    auto st = db.cached("SELECT identity_key, verified, changed_at FROM signal_identities WHERE name = ? AND device = ?");
    st.bind(name, device);
    if (!st.next())
        return {};
    // Follows the order of the fields in Marks, not of the SELECT: the key is column 0 but goes
    // last.
    return {true, st.int64(1), st.optInt64(2), st.blob(0)};
}

} // namespace

// Runs the identity, prekey, signed prekey and session stores over a temporary database that is
// new for each test function. Each test builds its store as a local over *_db, so the store is
// gone before cleanup() closes the database. What a store returns is checked through its own
// methods; what it wrote is checked by reading or counting rows directly.
class TestSignalStores : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempDatabase> _file;
    std::unique_ptr<AppDatabase> _db;
    std::unique_ptr<ManualClock> _clock;

private Q_SLOTS:
    void init()
    {
        _file = std::make_unique<TempDatabase>();
        _db = _file->open();
        _clock = std::make_unique<ManualClock>();
    }
    void cleanup()
    {
        // The database has to be closed before the file under it goes away.
        _db.reset();
        _file.reset();
    }

    void localIdentity()
    {
        SqlIdentityKeyStore store(*_db, *_clock);
        QVERIFY(!store.hasIdentity());
        const QString missing = QStringLiteral("Bad state: local identity not initialized");
        // Both getters throw the same text while no identity is stored.
        QCOMPARE(errorOf([&] { store.getIdentityKeyPair(); }), missing);
        QCOMPARE(errorOf([&] { store.getLocalRegistrationId(); }), missing);

        store.storeLocalIdentity("pair-1", 77);
        QVERIFY(store.hasIdentity());
        QCOMPARE(store.getIdentityKeyPair(), QByteArray("pair-1"));
        QCOMPARE(store.getLocalRegistrationId(), 77u);
        // The single row is updated in place.
        store.storeLocalIdentity("pair-2", 78);
        QCOMPARE(store.getIdentityKeyPair(), QByteArray("pair-2"));
        QCOMPARE(store.getLocalRegistrationId(), 78u);
        QCOMPARE(countRows(*_db, "signal_identity"), 1);
    }

    // The marks move as the table of the identity store says, step by step on one device,
    // with a second device and a second user alongside to show what stays untouched.
    void marksTable()
    {
        SqlIdentityKeyStore store(*_db, *_clock);
        const QString bob = QStringLiteral("bob");
        const SignalAddress bob1{bob, 1};
        const SignalAddress bob2{bob, 2};
        const SignalAddress carol1{QStringLiteral("carol"), 1};

        // First key of a device: verified 0, no change mark.
        QCOMPARE(store.saveIdentity(bob1, keyA), false);
        Marks m = marksOf(*_db, bob, 1);
        QVERIFY(m.exists);
        QCOMPARE(m.key, keyA);
        QCOMPARE(m.verified, 0);
        QCOMPARE(m.changedAt, std::nullopt);

        // The same key again: nothing changes, verified included.
        store.setVerified(bob, 1, true);
        QCOMPARE(store.saveIdentity(bob1, keyA), false);
        m = marksOf(*_db, bob, 1);
        QCOMPARE(m.verified, 1);
        QCOMPARE(m.changedAt, std::nullopt);

        // Trust: first contact and the same key are trusted; a changed key only while unverified.
        QVERIFY(store.isTrustedIdentity(bob1, keyA));
        // Nothing is stored for device 2, so any key is a first contact there. Device 1 is
        // verified with keyA, which is why the next line expects keyB to be refused.
        QVERIFY(store.isTrustedIdentity(bob2, keyB));
        QVERIFY(!store.isTrustedIdentity(bob1, keyB));
        // An empty key is neither trusted nor saved: saveIdentity returns false and keyA stays in
        // the row.
        QVERIFY(!store.isTrustedIdentity(bob1, QByteArray()));
        QCOMPARE(store.saveIdentity(bob1, QByteArray()), false);
        QCOMPARE(marksOf(*_db, bob, 1).key, keyA);
        // Dropping verified is enough to make keyB trusted. Asking does not store it, so the save
        // further down still counts as a change.
        store.setVerified(bob, 1, false);
        QVERIFY(store.isTrustedIdentity(bob1, keyB));

        // A different key accepted: verified 0, changed now.
        store.setVerified(bob, 1, true);
        // Moves the clock off its starting value, so the mark has to be the time of the save and
        // not the time the store was made.
        _clock->advance(1234);
        QCOMPARE(store.saveIdentity(bob1, keyB), true);
        m = marksOf(*_db, bob, 1);
        QCOMPARE(m.key, keyB);
        QCOMPARE(m.verified, 0);
        QCOMPARE(m.changedAt, std::optional<int64_t>(_clock->nowMs()));

        // Both devices of bob changed, carol's too.
        QCOMPARE(store.saveIdentity(bob2, keyA), false);
        QCOMPARE(store.saveIdentity(bob2, keyB), true);
        QCOMPARE(store.saveIdentity(carol1, keyA), false);
        QCOMPARE(store.saveIdentity(carol1, keyB), true);
        // Device 1 still carries the mark of its earlier change.
        QCOMPARE(store.changedDevices(bob), (std::vector<int32_t>{1, 2}));

        // setVerified clears the change mark of that device only.
        store.setVerified(bob, 2, true);
        QCOMPARE(store.changedDevices(bob), std::vector<int32_t>{1});
        m = marksOf(*_db, bob, 2);
        QCOMPARE(m.verified, 1);
        QCOMPARE(m.changedAt, std::nullopt);

        // acknowledgeChanges clears every change mark of the user and keeps verified.
        store.acknowledgeChanges(bob);
        QVERIFY(store.changedDevices(bob).empty());
        QCOMPARE(marksOf(*_db, bob, 2).verified, 1);
        QCOMPARE(marksOf(*_db, bob, 1).verified, 0);
        QCOMPARE(store.changedDevices(QStringLiteral("carol")), std::vector<int32_t>{1});

        const auto listed = store.identitiesOf(bob);
        QCOMPARE(listed.size(), size_t(2));
        QCOMPARE(listed[0].device, 1);
        QCOMPARE(listed[0].identityKey, keyB);
        // Accepting keyB reset the flag, and nothing has set it for device 1 since.
        QCOMPARE(listed[0].verified, false);
        QCOMPARE(listed[1].device, 2);
        QCOMPARE(listed[1].verified, true);
        QVERIFY(store.identitiesOf(QStringLiteral("nobody")).empty());
    }

    void preKeys()
    {
        SqlPreKeyStore store(*_db);
        // An empty table gives 0, not an error.
        QCOMPARE(store.maxId(), 0u);
        QCOMPARE(errorOf([&] { store.loadPreKey(7); }), QStringLiteral("InvalidKeyIdException: No such prekey: 7"));
        store.storePreKey(9, "nine");
        store.storePreKey(3, "three");
        store.storePreKey(9, "nine again");
        QCOMPARE(store.maxId(), 9u);
        QCOMPARE(store.loadPreKey(9), QByteArray("nine again"));
        // Ordered by id, not by time of storing: 3 was stored after 9 but comes first, and the
        // second 9 replaced the first.
        QCOMPARE(store.loadPreKeys(), (std::vector<QByteArray>{"three", "nine again"}));
        QVERIFY(store.containsPreKey(3));
        store.removePreKey(3);
        QVERIFY(!store.containsPreKey(3));
        QCOMPARE(store.loadPreKeys(), std::vector<QByteArray>{"nine again"});
    }

    void signedPreKeys()
    {
        SqlSignedPreKeyStore store(*_db);
        QCOMPARE(errorOf([&] { store.loadSignedPreKey(2); }),
                 QStringLiteral("InvalidKeyIdException: No such signed prekey: 2"));
        QVERIFY(store.loadSignedPreKeys().empty());
        store.storeSignedPreKey(2, "two");
        store.storeSignedPreKey(1, "one");
        QCOMPARE(store.loadSignedPreKey(2), QByteArray("two"));
        // Ordered by id here too, although 2 was stored before 1.
        QCOMPARE(store.loadSignedPreKeys(), (std::vector<QByteArray>{"one", "two"}));
    }

    void sessions()
    {
        SqlSessionStore store(*_db);
        // A user id that is not ASCII, as the library hands names over by length.
        const SignalAddress peer{QStringLiteral("пётр"), 3};
        // Looking up a session that is not there must leave the tables as they were.
        const QStringList before = signalTables(*_db);
        QCOMPARE(store.loadSession(peer), std::nullopt);
        QCOMPARE(signalTables(*_db), before);
        QVERIFY(!store.containsSession(peer));

        store.storeSession(peer, "record");
        store.storeSession({peer.name, 1}, "other");
        QVERIFY(store.containsSession(peer));
        // The name matches and devices 1 and 3 exist, but a session belongs to one name and one
        // device.
        QVERIFY(!store.containsSession({QStringLiteral("пётр"), 2}));
        QCOMPARE(store.loadSession(peer), std::optional<QByteArray>("record"));
        QCOMPARE(store.sessionDevices(peer.name), (std::vector<int32_t>{1, 3}));

        store.deleteSession(peer);
        QVERIFY(!store.containsSession(peer));
        // Returns how many sessions went: device 3 was deleted above, so only device 1 is left to
        // count.
        QCOMPARE(store.deleteAllSessions(peer.name), 1);
        QCOMPARE(countRows(*_db, "signal_sessions"), 0);
    }
};

// The Q_OBJECT class is declared in a .cpp, so its moc output has to be included after it.
VARNEL_TEST(TestSignalStores)
#include "test_signal_stores.moc"
