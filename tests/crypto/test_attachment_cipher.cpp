// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/errors.h"
#include "crypto/attachment_cipher.h"
#include "async_test.h"
#include "busy_worker_pool.h"
#include "test_files.h"
#include "test_registry.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// The key and nonce travel as base64 text. Rows that test one bad field keep the other values well
// formed, so the cause they expect can come only from that field.
const QString zeroKeyField = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=");
const QString zeroNonceField = QStringLiteral("AAAAAAAAAAAAAAAA");
// 21 bytes for a five-byte plaintext, 16 more than the text itself. Several tests share this
// constant, so code that alters it works on a copy.
const QByteArray helloSealed = QByteArray::fromHex("a6c22c51228b908f7f62ffcea6a92fabef39bf4d93");

} // namespace

// Checks the two ways to open a sealed attachment, decrypt() in memory and decryptFile() from one
// path to another, against the same sealed bytes. Outcomes are compared as text, so success and
// each kind of failure fit in one table column.
class TestAttachmentCipher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void knownVector()
    {
        QCOMPARE(QCoro::waitFor(AttachmentCipher::decrypt(helloSealed, zeroKeyField, zeroNonceField)),
                 QByteArray("hello"));
    }

    void refusesBadInput_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("keyField");
        QTest::addColumn<QString>("nonceField");
        QTest::addColumn<QString>("cause");
        // One byte less than the 16 that the sealed form adds, so it is refused as short before
        // any authentication result.
        QTest::newRow("15 bytes") << QByteArray(15, 'x') << zeroKeyField << zeroNonceField << QStringLiteral("short");
        // This is valid base64 but decodes to 16 bytes, so the size is what gets refused. A wrong
        // key and a wrong nonce share one cause.
        QTest::newRow("16-byte key") << helloSealed << QStringLiteral("AAAAAAAAAAAAAAAAAAAAAA==") << zeroNonceField
                                     << QStringLiteral("bad key or nonce");
        QTest::newRow("8-byte nonce") << helloSealed << zeroKeyField << QStringLiteral("AAAAAAAAAAA=")
                                      << QStringLiteral("bad key or nonce");
        // The space makes the text invalid base64; it is reported in the same way as a nonce of
        // the wrong length.
        QTest::newRow("nonce not base64") << helloSealed << zeroKeyField << QStringLiteral("AAAA AAAAAAAAAAA")
                                          << QStringLiteral("bad key or nonce");
        QByteArray flipped = helloSealed;
        // Flipping the lowest bit of the third byte leaves the length alone, so the input passes
        // the size check and fails at authentication. The XOR yields an int, hence the cast back
        // to char.
        flipped[2] = char(flipped[2] ^ 1);
        QTest::newRow("flipped byte") << flipped << zeroKeyField << zeroNonceField
                                      << QStringLiteral("authentication_failed");
    }
    void refusesBadInput()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, keyField);
        QFETCH(QString, nonceField);
        QFETCH(QString, cause);
        QCOMPARE(outcomeOf(AttachmentCipher::decrypt(bytes, keyField, nonceField)),
                 QStringLiteral("DecryptionException(") + cause + u')');
    }

    // File to file, the way a download is opened: the plaintext appears only when the whole
    // file authenticates, and a failure leaves no destination behind.
    void decryptFile_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // empty: no source file at all
        QTest::addColumn<QString>("keyField");
        QTest::addColumn<QString>("outcome");
        QByteArray flipped = helloSealed;
        flipped[2] = char(flipped[2] ^ 1);
        QTest::newRow("known vector") << helloSealed << zeroKeyField << QStringLiteral("done");
        QTest::newRow("flipped byte") << flipped << zeroKeyField
                                      << QStringLiteral("DecryptionException(authentication_failed)");
        QTest::newRow("15 bytes") << QByteArray(15, 'x') << zeroKeyField << QStringLiteral("DecryptionException(short)");
        QTest::newRow("16-byte key") << helloSealed << QStringLiteral("AAAAAAAAAAAAAAAAAAAAAA==")
                                     << QStringLiteral("DecryptionException(bad key or nonce)");
        // Only the start of the message is given, because the rest depends on the temporary
        // directory; decryptFile() therefore compares with startsWith.
        QTest::newRow("no source") << QByteArray() << zeroKeyField << QStringLiteral("FileSystemException: cannot open ");
    }
    void decryptFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, keyField);
        QFETCH(QString, outcome);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("file.download"));
        const QString destination = dir.filePath(QStringLiteral("file.txt"));
        if (!bytes.isEmpty())
            writeTestFile(source, bytes);
        const QString result = outcomeOf(AttachmentCipher::decryptFile(source, destination, keyField, zeroNonceField));
        // On a mismatch the full outcome is printed, including the part that the prefix leaves
        // out.
        QVERIFY2(result.startsWith(outcome), qPrintable(result));
        if (outcome == u"done")
            QCOMPARE(readTestFile(destination), QByteArray("hello"));
        else
            QVERIFY(!QFileInfo::exists(destination));
    }

    // Reading, the cipher and writing run on the worker: while it is held, the event loop turns
    // and nothing is written; the plaintext comes once it is free.
    void decryptionRunsOnTheWorker()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("file.download"));
        const QString destination = dir.filePath(QStringLiteral("file.txt"));
        writeTestFile(source, helloSealed);
        // The pool must be held before the two calls below, or they could finish before the checks
        // run.
        BusyWorkerPool pool;
        // A QCoro task starts running when it is called, so both operations are already under way
        // before anything waits for them.
        QCoro::Task<void> toFile = AttachmentCipher::decryptFile(source, destination, zeroKeyField, zeroNonceField);
        QCoro::Task<QByteArray> inMemory = AttachmentCipher::decrypt(helloSealed, zeroKeyField, zeroNonceField);
        // Gives a wrongly early result the chance to arrive; without it the isReady() checks would
        // prove little.
        spinEventLoop();
        QVERIFY(!toFile.isReady());
        QVERIFY(!inMemory.isReady());
        QVERIFY(!QFileInfo::exists(destination));
        // The waits below come after the release, since neither task can finish while the worker
        // is held.
        pool.release();
        // A QCoro task can be moved but not copied, so it is handed over to the waiting helper.
        QCOMPARE(outcomeOf(std::move(toFile)), QStringLiteral("done"));
        QCOMPARE(readTestFile(destination), QByteArray("hello"));
        QCOMPARE(QCoro::waitFor(std::move(inMemory)), QByteArray("hello"));
    }
};

VARNEL_TEST(TestAttachmentCipher)
#include "test_attachment_cipher.moc"
