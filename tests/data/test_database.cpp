// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/errors.h"
#include "data/database.h"
#include "temp_database.h"
#include "test_registry.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// Tests the encrypted SQLite layer: opening and migrating files, key checks, the meta table,
// transactions, statements, and what happens after a close. Each test works on its own
// TempDatabase, whose raw helpers look at the file without going through AppDatabase, so the
// result of an open is checked against the file itself. The lifecycle table drives the main path:
// make a file at some version, tamper with it, open it, then compare the error code, the version
// and the schema. Storage errors are compared by code, other failures by exception type.
const QStringList kTables = {
    QStringLiteral("attachments"), QStringLiteral("chat_members"), QStringLiteral("chat_prefs"),
    QStringLiteral("chat_tails"), QStringLiteral("chat_tails_state"), QStringLiteral("chats"), QStringLiteral("drafts"), QStringLiteral("hidden_messages"),
    QStringLiteral("message_search"), QStringLiteral("message_search_config"), QStringLiteral("message_search_data"),
    QStringLiteral("message_search_idx"), QStringLiteral("message_search_state"),
    QStringLiteral("messages"), QStringLiteral("meta"), QStringLiteral("outbox"),
    QStringLiteral("reactions"), QStringLiteral("remote_devices"), QStringLiteral("signal_identities"),
    QStringLiteral("signal_identity"), QStringLiteral("signal_prekeys"), QStringLiteral("signal_sessions"),
    QStringLiteral("signal_signed_prekeys"), QStringLiteral("users"),
};
const QStringList kIndexes = {
    QStringLiteral("attachments_msg"), QStringLiteral("chat_members_user"), QStringLiteral("messages_chat_created"),
    QStringLiteral("messages_chat_seq"), QStringLiteral("messages_created"), QStringLiteral("messages_text"), QStringLiteral("remote_devices_user"),
};

// Runs the function and returns the code of the StorageException it throws, or a null string if it
// throws nothing. Null and empty strings compare equal, so an empty "error" column stands for
// success. Any other exception type passes through.
QString storageCode(const std::function<void()> &f)
{
    try {
        f();
    } catch (const StorageException &e) {
        return e.code();
    }
    return {};
}

// A type the database code can't know. Catching exactly this one shows that tx() passes on the
// caller's exception instead of wrapping it in one of its own.
class Boom : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace

class TestDatabase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row names a starting version, an optional change to the file, the key to open with, the
    // expected error code and the user_version the file must have afterwards. The last column
    // matters for the failing rows too, as a refused open must leave the number alone.
    void lifecycle_data()
    {
        QTest::addColumn<int>("startVersion"); // -1: no file; 0: an empty keyed file
        QTest::addColumn<QString>("tamper");   // raw SQL run on the file before opening
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("versionAfter");

        const QString key = TempDatabase::key();
        QTest::newRow("new file") << -1 << QString() << key << QString() << 5;
        QTest::newRow("version 2 migrates") << 2 << QString() << key << QString() << 5;
        QTest::newRow("version 5 opens") << 5 << QString() << key << QString() << 5;
        // The file is made at version 5 and only its number is raised. That it is still 6
        // afterwards shows that a newer file is refused and not marked down to 5.
        QTest::newRow("version 6") << 5 << QStringLiteral("PRAGMA user_version = 6") << key
                                   << QStringLiteral("newer_schema") << 6;
        // This key has the right form but belongs to another file, so the failure comes from
        // reading and gives "unreadable". The "bad_key" rows below have keys that are refused for
        // their form.
        QTest::newRow("wrong key") << 5 << QString() << TempDatabase::otherKey() << QStringLiteral("unreadable") << 5;
        QTest::newRow("short key") << 5 << QString() << QStringLiteral("00ff") << QStringLiteral("bad_key") << 5;
        // Sixty-three characters and a line break make 64, so counting the length isn't enough to
        // refuse this key. The next row keeps the whole key in front of the break, which a pattern
        // ending in "$" can let through.
        QTest::newRow("trailing newline") << 5 << QString() << key.left(63) + u'\n' << QStringLiteral("bad_key") << 5;
        QTest::newRow("key plus newline") << 5 << QString() << key + u'\n' << QStringLiteral("bad_key") << 5;
        QTest::newRow("upper-case hex") << 5 << QString() << key.toUpper() << QStringLiteral("bad_key") << 5;
        // The table that step 1 wants to create is already there, so the step fails and the file
        // stays at version 0. The error code names the step that failed, not the version the file
        // started from.
        QTest::newRow("step 1 fails") << 0 << QStringLiteral("CREATE TABLE users (x)") << key
                                      << QStringLiteral("migration_failed_v1") << 0;
        // The same idea for a later step: the column is added beforehand, so step 3 meets a
        // duplicate. The file has to stay at 2, from where the migration can be tried again.
        QTest::newRow("step 3 fails") << 2 << QStringLiteral("ALTER TABLE users ADD COLUMN avatar_remote TEXT") << key
                                      << QStringLiteral("migration_failed_v3") << 2;
        QTest::newRow("step 4 fails") << 3 << QStringLiteral("CREATE TABLE hidden_messages (x)") << key
                                      << QStringLiteral("migration_failed_v4") << 3;
        QTest::newRow("step 5 fails") << 4 << QStringLiteral("CREATE TABLE drafts (x)") << key
                                      << QStringLiteral("migration_failed_v5") << 4;
    }
    void lifecycle()
    {
        QFETCH(int, startVersion);
        QFETCH(QString, tamper);
        QFETCH(QString, key);
        QFETCH(QString, error);
        QFETCH(int, versionAfter);

        TempDatabase file;
        if (startVersion >= 0)
            file.createAtVersion(startVersion);
        if (!tamper.isEmpty())
            file.rawExec(tamper);
        // Read after the tampering, so that a table it added belongs to the expected state of a
        // failed open.
        const QStringList tablesBefore = startVersion >= 0 ? file.rawNames(QStringLiteral("table")) : QStringList();

        std::unique_ptr<AppDatabase> db;
        // The assignment happens only if open() returns, so after an exception db is still null,
        // which the error branch checks.
        QCOMPARE(storageCode([&] { db = file.open(key); }), error);
        QCOMPARE(file.rawUserVersion(), versionAfter);
        if (!error.isEmpty()) {
            QVERIFY(!db);
            // A failed migration must not leave half of its tables behind. A row without a
            // starting file has no earlier state to compare with.
            if (startVersion >= 0)
                QCOMPARE(file.rawNames(QStringLiteral("table")), tablesBefore);
            return;
        }
        QVERIFY(db->encrypted());
        QCOMPARE(db->schemaVersion(), 5);
        // The lists are compared element by element, so a migration that adds a table or an index
        // also needs its name in kTables or kIndexes, in the right place.
        QCOMPARE(file.rawNames(QStringLiteral("table")), kTables);
        QCOMPARE(file.rawNames(QStringLiteral("index")), kIndexes);
        // Files made before it get the wide (chat, seq) index too.
        QCOMPARE(file.rawColumn(QStringLiteral("SELECT name FROM pragma_index_info('messages_chat_seq')")),
                 (QStringList{QStringLiteral("chat_id"), QStringLiteral("seq"), QStringLiteral("created_at"),
                              QStringLiteral("sender_id"), QStringLiteral("deleted")}));
        QCOMPARE(file.rawColumn(QStringLiteral("PRAGMA journal_mode")), QStringList{QStringLiteral("wal")});
        // The journal mode is stored in the file, so the raw connection can see it. Foreign key
        // checking belongs to a single connection and has to be asked of db itself.
        auto fk = db->prepare(QStringLiteral("PRAGMA foreign_keys"));
        QVERIFY(fk.next());
        QCOMPARE(fk.int64(0), 1);
        // The later columns arrive with their defaults.
        QVERIFY(file.rawColumn(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'users'"))
                    .value(0)
                    .contains(QStringLiteral("emoji_status TEXT NOT NULL DEFAULT ''")));
    }

    void openFailsWhereNoFileCanBe()
    {
        TempDatabase file;
        QFile blocker(file.path());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The parent "folder" is a regular file.
        QCOMPARE(storageCode([&] { AppDatabase::open(file.path() + QStringLiteral("/x.db"), TempDatabase::key()); }),
                 QStringLiteral("open_failed"));
        // The path is a folder.
        const QString folder = file.path() + QStringLiteral(".d");
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(storageCode([&] { AppDatabase::open(folder, TempDatabase::key()); }), QStringLiteral("open_failed"));
    }

    void garbageFileIsUnreadable()
    {
        TempDatabase file;
        QFile f(file.path());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // SQLite doesn't read the content when it opens a file, only at the first access. These
        // bytes therefore give "unreadable", the code of a wrong key, and not "open_failed".
        f.write(QByteArray(4096, 'x'));
        f.close();
        QCOMPARE(storageCode([&] { file.open(); }), QStringLiteral("unreadable"));
    }

    void fileOnDiskIsEncrypted()
    {
        TempDatabase file;
        {
            // The inner block ends the connection before the raw bytes are read, so that the file
            // is complete on disk.
            auto db = file.open();
            db->setMeta(QStringLiteral("event_cursor"), QStringLiteral("42"));
            db->close();
        }
        QFile f(file.path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray head = f.read(16);
        // Without this check an empty or short read would also differ from the header below, and
        // the test would pass without having seen anything.
        QCOMPARE(head.size(), 16);
        // An unencrypted SQLite file starts with these 16 bytes. The last one is a zero, so the
        // length has to be given for it to count.
        QVERIFY(head != QByteArray("SQLite format 3\0", 16));
        f.close();

        auto again = file.open();
        QCOMPARE(again->getMeta(QStringLiteral("event_cursor")), std::optional<QString>(QStringLiteral("42")));
    }

    void meta()
    {
        TempDatabase file;
        auto db = file.open();
        QCOMPARE(db->getMeta(QStringLiteral("keys_uploaded")), std::nullopt);
        db->setMeta(QStringLiteral("keys_uploaded"), QStringLiteral("0"));
        db->setMeta(QStringLiteral("keys_uploaded"), QStringLiteral("1"));
        QCOMPARE(db->getMeta(QStringLiteral("keys_uploaded")), std::optional<QString>(QStringLiteral("1")));
        // The second setMeta() has to replace the row; the count shows that no second row was
        // added for the same key.
        auto count = db->prepare(QStringLiteral("SELECT count(*) FROM meta"));
        QVERIFY(count.next());
        QCOMPARE(count.int64(0), 1);
    }

    void txCommitsAndReturns()
    {
        TempDatabase file;
        auto db = file.open();
        bool inside = false;
        const int result = db->tx([&] {
            // The state is stored and checked later because QVERIFY contains a bare return, which
            // doesn't compile in a lambda that returns an int.
            inside = db->inTransaction();
            db->setMeta(QStringLiteral("a"), QStringLiteral("1"));
            return 7;
        });
        QCOMPARE(result, 7);
        QVERIFY(inside);
        QVERIFY(!db->inTransaction());
        QCOMPARE(db->getMeta(QStringLiteral("a")), std::optional<QString>(QStringLiteral("1")));
    }

    void txRollsBackAndRethrowsTheSameError()
    {
        TempDatabase file;
        auto db = file.open();
        try {
            db->tx([&] {
                db->setMeta(QStringLiteral("a"), QStringLiteral("1"));
                throw Boom("boom");
            });
            QFAIL("no exception");
        } catch (const Boom &e) {
            QCOMPARE(QByteArray(e.what()), QByteArray("boom"));
        }
        QCOMPARE(db->getMeta(QStringLiteral("a")), std::nullopt);

        // A failing COMMIT rolls back too: a deferred foreign key is checked only there.
        QVERIFY_THROWS_EXCEPTION(SqliteException, db->tx([&] {
            db->exec("PRAGMA defer_foreign_keys = ON");
            db->setMeta(QStringLiteral("b"), QStringLiteral("1"));
            db->exec("INSERT INTO reactions (message_id, user_id, emoji) VALUES ('none', 'u', 'x')");
        }));
        // SQLite keeps a transaction open when COMMIT fails on a deferred key, so tx() has to roll
        // back itself, or the next BEGIN would fail.
        QVERIFY(!db->inTransaction());
        QCOMPARE(db->getMeta(QStringLiteral("b")), std::nullopt);

        // Nesting is refused, and the outer transaction leaves nothing behind.
        QVERIFY_THROWS_EXCEPTION(StateError, db->tx([&] {
            db->setMeta(QStringLiteral("c"), QStringLiteral("1"));
            // The inner call throws before its function runs. Nothing catches the error inside the
            // outer function, so the outer transaction rolls back as well and "c" is gone.
            db->tx([] { });
        }));
        QCOMPARE(db->getMeta(QStringLiteral("c")), std::nullopt);
        // An ordinary transaction after the failed ones shows that the connection is still usable.
        db->tx([&] { db->setMeta(QStringLiteral("d"), QStringLiteral("1")); });
        QCOMPARE(db->getMeta(QStringLiteral("d")), std::optional<QString>(QStringLiteral("1")));
    }

    void closedDatabaseRefusesClearly()
    {
        TempDatabase file;
        auto db = file.open();
        // Kept across the close on purpose: a statement still in someone's hands has to refuse
        // with StateError, not use a connection that is gone.
        auto open = db->cached("SELECT key FROM meta");
        db->close();
        // Closing twice is allowed, and the second call does nothing that can be noticed.
        db->close();
        QVERIFY(!db->isOpen());
        QVERIFY(db->db() == nullptr);
        QVERIFY_THROWS_EXCEPTION(StateError, db->getMeta(QStringLiteral("a")));
        QVERIFY_THROWS_EXCEPTION(StateError, db->prepare(QStringLiteral("SELECT 1")));
        QVERIFY_THROWS_EXCEPTION(StateError, db->tx([] { }));
        QVERIFY_THROWS_EXCEPTION(StateError, open.next());
        QVERIFY_THROWS_EXCEPTION(StateError, open.bind(QStringLiteral("x")));

        // A statement that outlives the database object itself.
        auto other = file.open();
        auto orphan = other->prepare(QStringLiteral("SELECT 1"));
        other.reset();
        QVERIFY_THROWS_EXCEPTION(StateError, orphan.next());
    }

    void statementBindsAndReads()
    {
        TempDatabase file;
        auto db = file.open();
        // The columns have no declared type, so SQLite converts nothing and typeof() shows the
        // type each value was bound with.
        db->exec("CREATE TABLE t (a, b, c, d, e, f); CREATE TABLE u (x)");
        auto insert = db->prepare(QStringLiteral("INSERT INTO t VALUES (?, ?, ?, ?, ?, ?)"));
        // This is 2^53 + 1, the first whole number a double can't hold. A detour through floating
        // point would give back ...992.
        const int64_t big = 9007199254740993LL;
        // A null QString and an empty QByteArray are stored as empty text and an empty blob; only
        // nullptr and empty optionals become NULL. After run() the same statement can be bound
        // again, as the next line does.
        insert.bind(QString(), big, 2.5, QByteArray(), nullptr, std::optional<QString>(QStringLiteral("é"))).run();
        insert.bind(QStringLiteral("x"), true, int(-3), QByteArray("\0\1", 2), std::nullopt, std::optional<QString>()).run();

        auto rows = db->prepare(QStringLiteral("SELECT a, b, c, d, e, f, typeof(a) AS ta, typeof(d) AS td FROM t ORDER BY rowid"));
        QVERIFY(rows.next());
        QCOMPARE(rows.text("ta"), QStringLiteral("text")); // a null QString is the empty text
        QCOMPARE(rows.int64(1), big);
        QCOMPARE(rows.real("c"), 2.5);
        QCOMPARE(rows.text("td"), QStringLiteral("blob"));
        QVERIFY(rows.isNull("e"));
        QCOMPARE(rows.optText("f"), std::optional<QString>(QStringLiteral("é")));
        QCOMPARE(rows.value("b"), QVariant(qlonglong(big)));
        QCOMPARE(rows.value("e"), QVariant());
        QVERIFY(rows.next());
        QCOMPARE(rows.int64("b"), 1);
        // The type of value() follows the stored value, not the column: "c" holds 2.5 in the first
        // row and a whole number in the second.
        QCOMPARE(rows.value("c"), QVariant(qlonglong(-3)));
        // The blob starts with a zero byte, so code that stops at a terminator would return it
        // empty.
        QCOMPARE(rows.blob("d"), QByteArray("\0\1", 2));
        QCOMPARE(rows.optText("f"), std::nullopt);
        QCOMPARE(rows.optInt64("e"), std::nullopt);
        QVERIFY_THROWS_EXCEPTION(ArgumentError, rows.int64("nope"));
        QVERIFY(!rows.next());

        // SQLite compiles only the first statement of a text and leaves the rest, so "SELECT 2"
        // would be dropped silently if prepare() didn't refuse it.
        QVERIFY_THROWS_EXCEPTION(ArgumentError, db->prepare(QStringLiteral("SELECT 1; SELECT 2")));
        QVERIFY_THROWS_EXCEPTION(SqliteException, db->prepare(QStringLiteral("SELEC 1")));
        try {
            db->exec("INSERT INTO chats (id, type, created_by, created_at, updated_at) VALUES ('c', 'x', 'u', 0, 0)");
            QFAIL("no exception");
        } catch (const SqliteException &e) {
            QVERIFY2(e.message().contains(QStringLiteral("CHECK")), qPrintable(e.text()));
        }
    }

    void cachedStatementsAreReusedAndMayOverlap()
    {
        TempDatabase file;
        auto db = file.open();
        const char *sql = "SELECT value FROM meta WHERE key = ?";
        for (int i = 0; i < 3; ++i)
            db->setMeta(QString::number(i), QStringLiteral("v%1").arg(i));
        for (int i = 0; i < 3; ++i) {
            // Each round leaves its statement in the middle of a read. The next round asks for the
            // same SQL and must get it rewound, so that it can be bound to another key.
            auto st = db->cached(sql);
            st.bind(QString::number(i));
            QVERIFY(st.next());
            QCOMPARE(st.text(0), QStringLiteral("v%1").arg(i));
        }
        // The same SQL in use twice at once (a reader inside another reader's loop).
        auto outer = db->cached("SELECT key FROM meta ORDER BY key");
        QStringList seen;
        while (outer.next()) {
            auto inner = db->cached(sql);
            inner.bind(outer.text(0));
            QVERIFY(inner.next());
            seen << inner.text(0);
            // The outer loop is still stepping through this very SQL. If the cache handed out the
            // same statement again, this read would disturb the loop, and "seen" would not be v0,
            // v1, v2.
            auto again = db->cached("SELECT key FROM meta ORDER BY key");
            QVERIFY(again.next());
        }
        QCOMPARE(seen, (QStringList{QStringLiteral("v0"), QStringLiteral("v1"), QStringLiteral("v2")}));
    }
};

VARNEL_TEST(TestDatabase)
#include "test_database.moc"
