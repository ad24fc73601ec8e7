// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/errors.h"
#include "core/json.h"
#include "core/text.h"
#include "security/app_lock.h"
#include "security/key_vault.h"
#include "security/memory_store.h"
#include "async_test.h"
#include "busy_worker_pool.h"
#include "test_registry.h"

#include <QTest>

namespace {

// Checks the PIN lock over an in-memory store: setPin writes one JSON record under applock.pin,
// and verify judges a PIN by that record. The fixture builds a fresh store, vault and lock before
// each test function and each data row, so no record passes from one case to the next. Some tests
// go through setPin; others write a hand-made record straight into the store, to reach forms that
// setPin does not write. The outcome is read from the verdict, from the error text, or from the
// store's entries without the lock in between.
QByteArray countingSalt()
{
    QByteArray salt;
    // Bytes 0 to 15 read AAECAwQFBgcICQoLDA0ODw== in base64. The hand-written records below carry
    // that text as their salt, so a hash made with this salt fits them.
    for (char i = 0; i < 16; ++i)
        salt.append(i);
    return salt;
}

} // namespace

class TestAppLock : public QObject
{
    Q_OBJECT

    std::shared_ptr<MemoryStore> _store;
    std::unique_ptr<SecureKeyVault> _vault;
    // Declared after the vault it is built from: members are destroyed in reverse order, so the
    // lock goes first.
    std::unique_ptr<AppLock> _lock;

    // Tells an absent entry (nullopt) from one that is present but empty.
    std::optional<QString> record() const
    {
        const auto it = _store->entries().constFind(QStringLiteral("applock.pin"));
        return it == _store->entries().constEnd() ? std::nullopt : std::optional<QString>(*it);
    }

private Q_SLOTS:
    void init()
    {
        _store = std::make_shared<MemoryStore>();
        _vault = std::make_unique<SecureKeyVault>(_store);
        _lock = std::make_unique<AppLock>(*_vault);
    }

    // Ties the derivation to a fixed result. If the algorithm or the default number of rounds
    // changed, records already stored would stop verifying, and this comparison fails first.
    void hashPinWorkedExample()
    {
        QCOMPARE(QCoro::waitFor(AppLock::hashPin(QStringLiteral("1234"), countingSalt())),
                 QStringLiteral("gzg5f/emNmfb8VB7ZL9ZkbU8IODiw+PaSwQfg11odDg="));
    }

    void setPinRefusesBadForm_data()
    {
        QTest::addColumn<QString>("pin");
        // Catches a pattern whose end anchor also matches just before a final newline.
        QTest::newRow("final newline") << QStringLiteral("1234\n");
        // 3 and 13 digits lie one step outside the accepted 4 to 12.
        QTest::newRow("3 digits") << QStringLiteral("123");
        QTest::newRow("13 digits") << QStringLiteral("1234567890123");
        QTest::newRow("letter") << QStringLiteral("12a4");
        QTest::newRow("space") << QStringLiteral(" 1234");
        // These characters are decimal digits in Unicode, so a check like QChar::isDigit would let
        // them through; only ASCII 0-9 may pass.
        QTest::newRow("arabic-indic digits") << QStringLiteral(u"\u0661\u0662\u0663\u0664");
        QTest::newRow("fullwidth digits") << QStringLiteral(u"\uFF11\uFF12\uFF13\uFF14");
        QTest::newRow("empty") << QString();
    }
    void setPinRefusesBadForm()
    {
        QFETCH(QString, pin);
        QCOMPARE(outcomeOf(_lock->setPin(pin)), QStringLiteral("Invalid argument: PIN must be 4-12 digits"));
        // A refused PIN must leave nothing behind. The store was empty before the call, so a
        // record found here could only come from it.
        QVERIFY(!record());
        QVERIFY(!QCoro::waitFor(_lock->isEnabled()));
    }

    void setPinWritesRecordAndVerifies_data()
    {
        QTest::addColumn<QString>("pin");
        // The shortest form, and all zeros: read as a number, 0000 and the longer 00000 tried
        // below would be equal, so the PIN has to be handled as text.
        QTest::newRow("4 digits") << QStringLiteral("0000");
        QTest::newRow("12 digits") << QStringLiteral("123456789012");
    }
    void setPinWritesRecordAndVerifies()
    {
        QFETCH(QString, pin);
        QCoro::waitFor(_lock->setPin(pin));
        QVERIFY(QCoro::waitFor(_lock->isEnabled()));

        const Json stored = json::parse(record().value().toUtf8());
        std::vector<std::string> keys;
        for (const auto &item : stored.items())
            keys.push_back(item.key());
        // The order counts too, so Json must keep members as they were inserted; sorted keys would
        // come out as hash, it, salt, v.
        QCOMPARE(keys, (std::vector<std::string>{"v", "salt", "hash", "it"}));
        QCOMPARE(stored["v"].get<int>(), 1);
        QCOMPARE(text::fromBase64Strict(json::reqString(stored, "salt")).value().size(), 16);
        // 44 base64 characters hold 32 bytes: ten groups of 3 bytes give 40, and the last 2 bytes
        // give 4 more, padding included.
        QCOMPARE(json::reqString(stored, "hash").size(), 44);
        QCOMPARE(stored["it"].get<int>(), 50000);

        QVERIFY(QCoro::waitFor(_lock->verify(pin)));
        // For the 12-digit row this makes 13 digits, a form setPin refuses. verify does not throw
        // on it but answers false, as it does for empty text.
        QVERIFY(!QCoro::waitFor(_lock->verify(pin + u'0')));
        QVERIFY(!QCoro::waitFor(_lock->verify(QString())));

        QCoro::waitFor(_lock->disable());
        QVERIFY(!QCoro::waitFor(_lock->isEnabled()));
        QVERIFY(QCoro::waitFor(_lock->verify(QStringLiteral("9999"))));
    }

    // The rounds run on the worker: while it is held, the event loop turns and neither the new
    // record nor a verdict appears; both come once it is free.
    void hashingRunsOnTheWorker()
    {
        BusyWorkerPool pool;
        // A QCoro task starts at the call, not at the first wait, so setPin is already under way
        // when the loop turns. The pool must therefore be held before this line.
        QCoro::Task<void> setting = _lock->setPin(QStringLiteral("2468"));
        spinEventLoop();
        QVERIFY(!setting.isReady());
        QVERIFY(!record());
        pool.release();
        QCOMPARE(outcomeOf(std::move(setting)), QStringLiteral("done"));
        QVERIFY(record());

        BusyWorkerPool again;
        QCoro::Task<bool> verdict = _lock->verify(QStringLiteral("2468"));
        spinEventLoop();
        QVERIFY(!verdict.isReady());
        again.release();
        QVERIFY(QCoro::waitFor(std::move(verdict)));
    }

    // With no record there is nothing to compare with, so verify answers true without looking at
    // the form of the text.
    void verifyWithoutRecordUnlocks()
    {
        QVERIFY(QCoro::waitFor(_lock->verify(QString())));
        QVERIFY(QCoro::waitFor(_lock->verify(QStringLiteral("not a pin"))));
    }

    // A record without "it" falls back to the same 50000 rounds that hashPin uses by default, or
    // the hash would not match. The 7 in "v" shows that another version number does not stop the
    // check.
    void recordWithoutIterationsUses50000()
    {
        const QString hash = QCoro::waitFor(AppLock::hashPin(QStringLiteral("1234"), countingSalt()));
        QCoro::waitFor(_store->write(QStringLiteral("applock.pin"),
                                     QStringLiteral("{\"v\":7,\"salt\":\"AAECAwQFBgcICQoLDA0ODw==\",\"hash\":\"")
                                         + hash + QStringLiteral("\"}")));
        QVERIFY(QCoro::waitFor(_lock->verify(QStringLiteral("1234"))));
        QVERIFY(!QCoro::waitFor(_lock->verify(QStringLiteral("1235"))));
    }

    // Both ends of the accepted range; damagedRecordThrows tries 49999 and 1000001, one step
    // outside.
    void iterationsWithinRangeVerify_data()
    {
        QTest::addColumn<int>("iterations");
        QTest::newRow("the default") << 50000;
        QTest::newRow("the ceiling") << 1000000;
    }
    void iterationsWithinRangeVerify()
    {
        QFETCH(int, iterations);
        const QString hash = QCoro::waitFor(AppLock::hashPin(QStringLiteral("1234"), countingSalt(), iterations));
        QCoro::waitFor(_store->write(QStringLiteral("applock.pin"),
                                     QStringLiteral("{\"v\":1,\"salt\":\"AAECAwQFBgcICQoLDA0ODw==\",\"hash\":\"%1\",\"it\":%2}")
                                         .arg(hash)
                                         .arg(iterations)));
        QVERIFY(QCoro::waitFor(_lock->verify(QStringLiteral("1234"))));
        QVERIFY(!QCoro::waitFor(_lock->verify(QStringLiteral("1235"))));
    }

    void damagedRecordThrows_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("error"); // the start of the error's text form
        // Text that cannot be decoded ends as FormatException; a member that is missing or has the
        // wrong type ends as TypeError.
        QTest::newRow("not json") << QStringLiteral("{\"v\":1,") << QStringLiteral("FormatException: bad_json");
        QTest::newRow("array") << QStringLiteral("[1]") << QStringLiteral("TypeError: ");
        QTest::newRow("no salt") << QStringLiteral("{\"v\":1,\"hash\":\"x\",\"it\":50000}") << QStringLiteral("TypeError: ");
        QTest::newRow("no hash") << QStringLiteral("{\"v\":1,\"salt\":\"AAAA\",\"it\":50000}") << QStringLiteral("TypeError: ");
        QTest::newRow("hash not text") << QStringLiteral("{\"v\":1,\"salt\":\"AAAA\",\"hash\":5,\"it\":50000}")
                                       << QStringLiteral("TypeError: ");
        QTest::newRow("salt not base64") << QStringLiteral("{\"v\":1,\"salt\":\"A*AA\",\"hash\":\"x\",\"it\":50000}")
                                         << QStringLiteral("FormatException: bad_base64");
        QTest::newRow("it not integer") << QStringLiteral("{\"v\":1,\"salt\":\"AAAA\",\"hash\":\"x\",\"it\":\"5\"}")
                                        << QStringLiteral("TypeError: ");
        // Each unlock runs as many rounds as the record asks for: only the written count and
        // a bounded margin above it are taken.
        const auto withIterations = [](const char *it) {
            // The count goes in without quotes, so the JSON holds a number, even one too large for
            // an int.
            return QStringLiteral("{\"v\":1,\"salt\":\"AAAA\",\"hash\":\"x\",\"it\":%1}").arg(QLatin1String(it));
        };
        const QString badIterations = QStringLiteral("FormatException: bad_iterations");
        QTest::newRow("it zero") << withIterations("0") << badIterations;
        QTest::newRow("it negative") << withIterations("-50000") << badIterations;
        QTest::newRow("it below the default") << withIterations("49999") << badIterations;
        QTest::newRow("it above the ceiling") << withIterations("1000001") << badIterations;
        QTest::newRow("it 20 million") << withIterations("20000000") << badIterations;
        // One more than a 32-bit int can hold. It must still end as bad_iterations and not as some
        // other error.
        QTest::newRow("it beyond int") << withIterations("2147483648") << badIterations;
    }
    // Since verify answers true when there is no record, a damaged one must not be taken for an
    // absent one: it has to throw, or spoiling the entry would open the lock.
    void damagedRecordThrows()
    {
        QFETCH(QString, stored);
        QFETCH(QString, error);
        QCoro::waitFor(_store->write(QStringLiteral("applock.pin"), stored));
        const QString outcome = outcomeOf(_lock->verify(QStringLiteral("1234")));
        QVERIFY2(outcome.startsWith(error), qPrintable(outcome));
    }
};

VARNEL_TEST(TestAppLock)
#include "test_app_lock.moc"
