// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/errors.h"
#include "test_registry.h"

#include <QTest>

#include <functional>

// Pins the strings that the error types turn into. The textForms table covers text(), which puts
// the constructor's arguments in brackets after the type's name. keysAndWhat covers the free
// functions: errorKey gives the key that a repository or backup error carries and error_generic
// for a storage error or a plain standard exception, while errorText gives a description in either
// case.
class TestErrors : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textForms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Each error is turned into text while the table is built, because a column has one type
        // and the rows come from different classes.
        QTest::newRow("repository") << RepositoryException(QStringLiteral("error_offline")).text()
                                    << QStringLiteral("RepositoryException(error_offline)");
        QTest::newRow("storage") << StorageException(QStringLiteral("migration_failed_v3")).text()
                                 << QStringLiteral("StorageException(migration_failed_v3)");
        QTest::newRow("backup") << BackupException(QStringLiteral("error_backup_newer")).text()
                                << QStringLiteral("BackupException(error_backup_newer)");
        QTest::newRow("api") << ApiException(502, QStringLiteral("http_502")).text()
                             << QStringLiteral("ApiException(502, http_502)");
        QTest::newRow("network") << NetworkException(QStringLiteral("TimeoutException")).text()
                                 << QStringLiteral("NetworkException(TimeoutException)");
        QTest::newRow("update") << UpdateException(QStringLiteral("checksum"), QStringLiteral("bad")).text()
                                << QStringLiteral("UpdateException(checksum, bad)");
    }
    void textForms()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }

    void keysAndWhat()
    {
        const RepositoryException repo(QStringLiteral("error_not_found"));
        QCOMPARE(errorKey(repo), QStringLiteral("error_not_found"));
        // what() carries the same form as text(), so a handler that knows only std::exception
        // still sees type and key.
        QCOMPARE(QString::fromUtf8(repo.what()), QStringLiteral("RepositoryException(error_not_found)"));
        const BackupException backup(QStringLiteral("error_backup_format"));
        QCOMPARE(errorKey(backup), QStringLiteral("error_backup_format"));
        const StorageException storage(QStringLiteral("bad_key"));
        // The storage error's own code, bad_key, does not come out as a key; it shows only in
        // errorText.
        QCOMPARE(errorKey(storage), QStringLiteral("error_generic"));
        QCOMPARE(errorText(storage), QStringLiteral("StorageException(bad_key)"));
        const std::runtime_error plain("boom");
        QCOMPARE(errorKey(plain), QStringLiteral("error_generic"));
        // An exception from outside these classes has no text(), so its what() is used.
        QCOMPARE(errorText(plain), QStringLiteral("boom"));
        QCOMPARE(FormatError(QStringLiteral("https_required")).message(), QStringLiteral("https_required"));
    }
};

VARNEL_TEST(TestErrors)
#include "test_errors.moc"
