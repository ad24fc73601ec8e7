// SPDX-License-Identifier: GPL-3.0-or-later
#include "sqlcipher/sqlcipher_provider.h"
#include "test_registry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <thread>
#include <vector>

namespace {

// Checks that the linked SQLite encrypts its files and that its cipher provider handles pages
// correctly. The tests reach keyed files through Connection, which opens the file, applies the key
// before any other statement and keeps the first error for the test body to check. One test
// decodes a fixed database into a temporary file and reads it under the right key, then under
// another. The last one has six threads alternate between two files with different keys, then
// joins them and verifies both files again.
const char kKey[] = "PRAGMA key = \"x'00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff'\"";
const char kOtherKey[] = "PRAGMA key = \"x'ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100'\"";

// A file written by SQLCipher's stock OpenSSL provider under kKey, user_version 20240601. Its pages
// are 1 KiB to keep it short: the page size changes nothing in the cryptography.
const char kStockFile[] =
    "74sf/g/7Z8YgXFFNXjO0CWH18Z8JNDDoWrL1zZGA/jshqGGs2ZxvM0ZvjZrjXvawXDkPyKGumc2CfZSvN0fUjtJ9tEUf0mJ1FeDV"
    "QYaEfyj+I0OG9dZrj7gx7mFwnmXISDlm0KwKqjXMHMK1zScXnmXrv6ajyEZsjX24VRr3yFnjo55H+j72bai+XqwhuQPnX1pDytuT"
    "cyK3H9PUxjBSKZcBWP2ykR+RwExCHr/bW4UJc2WfY+yNnixJud8cmz9Wga+ySALtTTO+aDNp88LbiNJn/IB0JTVFasUo4ErSp/IW"
    "SFmT8hx5/gifN39cu6Y0Ryq+BsCcfWN0X0HHZR879iF3cNeBJ3Y0fLhpJKhznu4qe/4YNbQCw2Z1pwtil4sSTuKGTCqxtSqd6XVT"
    "/gU1NOBQLp/mUCW+2gje+87MjI/of1axFhTvPhthGingkt0g9Ruruuo+aLzxEYPTBqjqkn5hx92IwD3vNl1JjJweApmRBixzlgsG"
    "N9Mhs2oKxfQthsPXWZ/5IllYZ0mfXQQ5bQ+HzaPtn6HTxCnkcpBtLLDqK5r8G5lXp1PlHQzVknxuu8lrOFgoHRT5pXajspxIkVyL"
    "O+TNn8sjbCgYvQZLWk1y255/GdkLC46O308pxzXc/4689gvSWA10zQuepobKTTvhBt+WubzcwWaKA5jXfiSPn24ziGiAU+24w4Bq"
    "2roILM20s00zIifhDhKVeWgCMQyKc7k0DSi2lfH/YMKUQlDNbu/VSvKWoZZVaiglTG0z1CYdRB4BRAaU0yggMfmL4PGIXgsJkZR0"
    "/oY/rt8jaILo4uNw7l8ehEaVVATSHWbv2MsGDvb4VVFXxIacxl41mo+9GgATL/bj7gblzQaYgyBpUmj8JP5RrZwAD/JFUfi2Qz01"
    "0S2CwrvxWkZo+bM84TJaFYoWp5SBtYnUuFaq36rYOVnRPpK12FC60ETRSXOlaIfNxoyW1v72kVfBnCaibO+y+2tqDiVJ3lPZ+Euo"
    "E4hk+eWZjDqZmQIms/Xf/DKCf3evmYDqDczwssg+DOfBz1vYuWBslxK/wKwHzfArhNGh4KnTYCEVm8z2YJYxgWitXUobCoZHNmCU"
    "bHialvOjo7tVuOITv8GMYX3sUGxYdJ8ovMiFlDOjZS74JS8RWvABqPii6MvtT6mBh/ldY96NjX6QL+CBcF5dyoIOWOhNMZDB/Dmw"
    "h0i9O5UQ5Bxdxn8Jc8jtjeqVlk1GHbg4O7+VowBoH5pRQb8bCbykKFrkFG5AL38stSi2kEcU6l/9A/a7lneZKFFMIJnbvJr7KT0u"
    "bYfFE9PHsIN+wLLMwPhyzQ8zh5nXPl/mb0wtyyjzZfq4NA9FjShN0LWeuK5teWeD4A==";

// A keyed connection that remembers its first failure instead of throwing: it also runs on
// threads of its own, where QTest's checks cannot.
class Connection
{
public:
    // A failed open leaves _error set, which turns later exec() and column() calls into no-ops, so
    // callers need no check of their own before using the object.
    Connection(const QString &path, const char *keyPragma)
    {
        if (sqlite3_open(QFile::encodeName(path).constData(), &_db) != SQLITE_OK) {
            note("open");
            return;
        }
        // WAL allows one writer at a time. Without this wait, an INSERT that meets another
        // thread's write would fail at once with SQLITE_BUSY.
        sqlite3_busy_timeout(_db, 20000);
        // The key has to be in place before the first page is read. Setting it reads nothing from
        // the file, so a wrong key goes unnoticed here and shows up at the first real query.
        exec(keyPragma);
    }
    // sqlite3_close refuses while a statement is still open; column() finalises each one before it
    // returns.
    ~Connection() { sqlite3_close(_db); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    void exec(const QByteArray &sql)
    {
        // Statements after a failure are skipped, so error() names the cause and not a
        // consequence. sqlite3_exec runs every statement in the string, which lets callers pass
        // several separated by semicolons.
        if (_error.isEmpty() && sqlite3_exec(_db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            note(sql);
    }
    // The first column of every row, as text.
    QStringList column(const QByteArray &sql)
    {
        QStringList out;
        sqlite3_stmt *stmt = nullptr;
        // An earlier failure also yields an empty list. Where a test expects no rows, it must look
        // at error() or code() as well to tell the two apart.
        if (!_error.isEmpty())
            return out;
        if (sqlite3_prepare_v2(_db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            note(sql);
            return out;
        }
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        // SQLITE_DONE is the normal end. Any other code means the read broke off part way, and the
        // rows gathered until then are still returned.
        if (rc != SQLITE_DONE)
            note(sql);
        sqlite3_finalize(stmt);
        return out;
    }
    int code() const { return _code; }
    const QString &error() const { return _error; }

private:
    // Reads the code and text straight from the connection, since a later call on it may replace
    // them. The result looks like "open: unable to open database file".
    void note(const QByteArray &what)
    {
        _code = sqlite3_extended_errcode(_db);
        _error = QStringLiteral("%1: %2").arg(QString::fromUtf8(what), QString::fromUtf8(sqlite3_errmsg(_db)));
    }

    sqlite3 *_db = nullptr;
    int _code = SQLITE_OK;
    QString _error;
};

} // namespace

// Our SQLite must be the SQLCipher build: without the codec every database would be stored in clear.
class TestSqlcipherBuild : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cipherVersionAnswers()
    {
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(":memory:", &db), SQLITE_OK);
        sqlite3_stmt *stmt = nullptr;
        QCOMPARE(sqlite3_prepare_v2(db, "PRAGMA cipher_version", -1, &stmt, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_step(stmt), SQLITE_ROW);
        const QString version = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        QVERIFY2(version.startsWith(QStringLiteral("4.")), qPrintable(version));
        QVERIFY(QByteArray(sqlite3_libversion()) >= QByteArray("3.51"));
    }

    // Our provider must read what every earlier build wrote, and refuse it under another key.
    void ourProviderReadsStockFiles()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("stock.db"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromBase64(kStockFile));
        // Closing flushes the bytes to disk before SQLite opens the same path.
        file.close();
        {
            // The inner block closes this connection before the one with the other key opens the
            // file.
            Connection db(path, kKey);
            // Must come after the key and before the first page read: SQLCipher 4 assumes
            // 4096-byte pages, and with the wrong size it would look for each page's
            // authentication code in the wrong place.
            db.exec("PRAGMA cipher_page_size = 1024");
            QCOMPARE(db.column("PRAGMA cipher_provider"), QStringList{QLatin1String(kSqlcipherProviderName)});
            QCOMPARE(db.column("PRAGMA user_version"), QStringList{QStringLiteral("20240601")});
            QCOMPARE(db.column("PRAGMA cipher_integrity_check"), QStringList());
            QVERIFY2(db.error().isEmpty(), qPrintable(db.error()));
        }
        Connection wrong(path, kOtherKey);
        wrong.exec("PRAGMA cipher_log_level = NONE; PRAGMA cipher_page_size = 1024");
        QCOMPARE(wrong.column("PRAGMA user_version"), QStringList());
        // With the wrong key the first page does not authenticate, and SQLite reports the file as
        // not being a database.
        QCOMPARE(wrong.code(), SQLITE_NOTADB);
    }

    // Pages of two files under two keys, written and read on several threads at once, each thread
    // going back and forth between the keys: no page may come out under the wrong key or torn.
    void pagesStayIntactAcrossThreadsAndKeys()
    {
        QTemporaryDir dir;
        const QString paths[2] = {dir.filePath(QStringLiteral("a.db")), dir.filePath(QStringLiteral("b.db"))};
        const char *keys[2] = {kKey, kOtherKey};
        for (int f = 0; f < 2; ++f) {
            Connection db(paths[f], keys[f]);
            // WAL mode is stored in the file, so the threads' connections inherit it, and their
            // reads do not block the writer. The table is made here so that no thread has to
            // create it.
            db.exec("PRAGMA journal_mode = WAL; CREATE TABLE t (thread INTEGER, n INTEGER, body TEXT)");
            QVERIFY2(db.error().isEmpty(), qPrintable(db.error()));
        }

        constexpr int kThreads = 6;
        constexpr int kRows = 40;
        // Sized before the threads start: each thread writes its own slot, nothing reallocates,
        // and the slots are read after the joins, so no lock is needed.
        std::vector<QString> errors(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            // i is copied because the loop changes it while the threads run; the rest is captured
            // by reference and outlives them thanks to the joins below.
            threads.emplace_back([&, i] {
                Connection a(paths[0], keys[0]);
                Connection b(paths[1], keys[1]);
                Connection *both[2] = {&a, &b};
                for (Connection *db : both)
                    db->exec("PRAGMA cache_size = 2"); // next to no cache: nearly every read decrypts
                // Each thread's rows hold its own letter, 3000 times.
                const QString body = QStringLiteral("printf('%.*c', 3000, char(65 + %1))").arg(i);
                for (int n = 0; n < kRows; ++n) {
                    // With 40 rows, each thread puts 20 into either file. Thread 0 sends n = 0 to
                    // a.db while thread 1 sends it to b.db.
                    Connection &db = *both[(n + i) % 2]; // threads start on different keys
                    db.exec(QStringLiteral("INSERT INTO t VALUES (%1, %2, %3)").arg(i).arg(n).arg(body).toUtf8());
                    // The result is ignored. Summing the lengths forces the rows of all threads to
                    // be read, and a failure is kept in the connection.
                    db.column("SELECT sum(length(body)) FROM t");
                }
                for (Connection *db : both) {
                    // SQLite builds the expected text afresh, so a single wrong character in a row
                    // drops it from the count.
                    const QStringList intact =
                        db->column(QStringLiteral("SELECT count(*) FROM t WHERE thread = %1 AND body = %2")
                                       .arg(i)
                                       .arg(body)
                                       .toUtf8());
                    // On a connection error the list is empty too; the mismatch is then skipped so
                    // that the loop below reports the real error.
                    if (db->error().isEmpty() && intact != QStringList{QString::number(kRows / 2)})
                        errors[size_t(i)] = QStringLiteral("rows: ") + intact.join(u',');
                }
                for (Connection *db : both)
                    if (errors[size_t(i)].isEmpty())
                        errors[size_t(i)] = db->error();
            });
        }
        for (std::thread &t : threads)
            t.join();
        for (const QString &error : errors)
            QVERIFY2(error.isEmpty(), qPrintable(error));

        for (int f = 0; f < 2; ++f) {
            Connection db(paths[f], keys[f]);
            QCOMPARE(db.column("PRAGMA cipher_integrity_check"), QStringList());
            // 6 threads times 40 rows, split over two files, gives 120 rows in each.
            QCOMPARE(db.column("SELECT count(*) FROM t"), QStringList{QString::number(kThreads * kRows / 2)});
            QVERIFY2(db.error().isEmpty(), qPrintable(db.error()));
        }
    }
};

VARNEL_TEST(TestSqlcipherBuild)
#include "test_sqlcipher_build.moc"
