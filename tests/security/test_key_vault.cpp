// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/errors.h"
#include "core/text.h"
#include "security/key_vault.h"
#include "security/keychain_store.h"
#include "async_test.h"
#include "test_registry.h"

#include <QTest>

// Checks that the vault makes a database key on first use, keeps it in the store under "dbkey."
// plus the name, and hands out the same key from then on. Tests that need the real keyring skip
// when VARNEL_KEYRING_HOME is unset or empty; the two about read failures use a fake store and run
// without it. QSKIP returns from the function it stands in, so the macro belongs in the test body
// itself, ahead of the first access to the store.
#define REQUIRE_KEYRING()                                                                   \
    if (qEnvironmentVariableIsEmpty("VARNEL_KEYRING_HOME"))                                \
        QSKIP("needs the private keyring of scripts/with-keyring");

namespace {

// A key is 32 bytes as 64 lowercase hex digits. The whole text has to match, so a 65th digit or a
// final newline fails.
bool isKey(const QString &s)
{
    return text::matchesWhole(QStringLiteral("[0-9a-f]{64}"), s);
}

// A store whose reads fail as a locked or unreachable keyring does.
class FailingReadStore : public SecureStore
{
public:
    // Lets a test show that no key was stored after a failed read.
    int writes = 0;
    QCoro::Task<std::optional<QString>> read(QString) override
    {
        throw SecureStoreException(QStringLiteral("access_denied"));
        // Not reached, but it makes this function a coroutine: the exception is then kept in the
        // task and rethrown where the task is awaited, instead of leaving the call itself.
        co_return std::nullopt;
    }
    QCoro::Task<void> write(QString, QString) override
    {
        ++writes;
        co_return;
    }
    QCoro::Task<void> remove(QString) override { co_return; }
};

} // namespace

// The vault over the real Secret Service (the test command provides an unlocked keyring).
class TestKeyVault : public QObject
{
    Q_OBJECT

    std::shared_ptr<KeychainStore> _store;

private Q_SLOTS:
    void init()
    {
        // A fresh service name per test keeps the cases apart inside one keyring.
        _store = std::make_shared<KeychainStore>(QStringLiteral("varnel-test-") + text::newUuid());
    }

    void createsOnFirstUseAndReadsBack()
    {
        REQUIRE_KEYRING();
        SecureKeyVault vault(_store);
        const QString local = QCoro::waitFor(vault.databaseKey(QStringLiteral("local")));
        QVERIFY2(isKey(local), qPrintable(local));
        QCOMPARE(QCoro::waitFor(vault.databaseKey(QStringLiteral("local"))), local);
        // Read past the vault, to show that the key is really stored and not just remembered.
        QCOMPARE(QCoro::waitFor(_store->read(QStringLiteral("dbkey.local"))), std::optional<QString>(local));

        const QString online = QCoro::waitFor(vault.databaseKey(QStringLiteral("online.acc1")));
        QVERIFY(isKey(online));
        // Each name has a key of its own.
        QVERIFY(online != local);
        QCOMPARE(QCoro::waitFor(_store->read(QStringLiteral("dbkey.online.acc1"))), std::optional<QString>(online));

        // A second vault over the same store (a restart) finds the same keys.
        SecureKeyVault again(_store);
        QCOMPARE(QCoro::waitFor(again.databaseKey(QStringLiteral("local"))), local);
    }

    void replacesMalformedEntry_data()
    {
        QTest::addColumn<QString>("stored");
        // 16 digits four times give 64, a well-formed key; the rows up to the newline one each
        // spoil it in a single way.
        const QString good = QStringLiteral("0123456789abcdef").repeated(4);
        QTest::newRow("upper case") << good.toUpper();
        QTest::newRow("63 digits") << good.left(63);
        QTest::newRow("65 digits") << good + u'0';
        QTest::newRow("final newline") << good + u'\n';
        QTest::newRow("empty") << QString();
    }
    void replacesMalformedEntry()
    {
        REQUIRE_KEYRING();
        QFETCH(QString, stored);
        // Written before the vault exists, so its first look finds the malformed entry.
        QCoro::waitFor(_store->write(QStringLiteral("dbkey.local"), stored));
        SecureKeyVault vault(_store);
        const QString key = QCoro::waitFor(vault.databaseKey(QStringLiteral("local")));
        QVERIFY(isKey(key));
        QVERIFY(key != stored);
        // The new key must also take the entry's place, or the next start would find the malformed
        // text again and make yet another key.
        QCOMPARE(QCoro::waitFor(_store->read(QStringLiteral("dbkey.local"))), std::optional<QString>(key));
    }

    void keychainRemoveAndAbsence()
    {
        REQUIRE_KEYRING();
        const QString entry = QStringLiteral("applock.pin");
        // An absent entry reads as nullopt, without an error. The vault needs that difference:
        // absence calls for a new key, a failed read must not.
        QCOMPARE(QCoro::waitFor(_store->read(entry)), std::optional<QString>());
        QCoro::waitFor(_store->remove(entry)); // absent: no error
        QCoro::waitFor(_store->write(entry, QStringLiteral("{\"v\":1}")));
        QCOMPARE(QCoro::waitFor(_store->read(entry)), std::optional<QString>(QStringLiteral("{\"v\":1}")));
        QCoro::waitFor(_store->remove(entry));
        QCOMPARE(QCoro::waitFor(_store->read(entry)), std::optional<QString>());
    }

    // A failed read does not tell whether a key exists. Storing a new one could replace the key an
    // existing database was made with, so the error goes to the caller and nothing is written.
    void readFailureNeverMakesNewKey()
    {
        auto failing = std::make_shared<FailingReadStore>();
        SecureKeyVault vault(failing);
        QCOMPARE(outcomeOf(vault.databaseKey(QStringLiteral("local"))),
                 QStringLiteral("SecureStoreException(access_denied)"));
        QCOMPARE(failing->writes, 0);
    }

    void concurrentCallsShareOneFetch()
    {
        REQUIRE_KEYRING();
        SecureKeyVault vault(_store);
        // Both start before the store answers; without sharing each would write its own key.
        QCoro::Task<QString> first = vault.databaseKey(QStringLiteral("online.acc2"));
        QCoro::Task<QString> second = vault.databaseKey(QStringLiteral("online.acc2"));
        const QString a = QCoro::waitFor(first);
        const QString b = QCoro::waitFor(second);
        QVERIFY(isKey(a));
        QCOMPARE(b, a);
        // Had two keys been written, one caller would now hold a key that the store no longer has.
        QCOMPARE(QCoro::waitFor(_store->read(QStringLiteral("dbkey.online.acc2"))), std::optional<QString>(a));
    }

    // The failure has to reach both tasks: neither may hang or end with a key. Zero writes show
    // that neither took the error for an absent entry.
    void sharedFetchFailsForEveryCaller()
    {
        auto failing = std::make_shared<FailingReadStore>();
        SecureKeyVault vault(failing);
        QCoro::Task<QString> first = vault.databaseKey(QStringLiteral("local"));
        QCoro::Task<QString> second = vault.databaseKey(QStringLiteral("local"));
        QCOMPARE(outcomeOf(std::move(first)), QStringLiteral("SecureStoreException(access_denied)"));
        QCOMPARE(outcomeOf(std::move(second)), QStringLiteral("SecureStoreException(access_denied)"));
        QCOMPARE(failing->writes, 0);
    }
};

VARNEL_TEST(TestKeyVault)
#include "test_key_vault.moc"
