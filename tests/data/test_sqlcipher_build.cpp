// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_registry.h"

#include <QTest>

#include <sqlite3.h>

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
};

VARNEL_TEST(TestSqlcipherBuild)
#include "test_sqlcipher_build.moc"
