// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/errors.h"
#include "crypto/file_cipher.h"
#include "async_test.h"
#include "test_registry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr qint64 MiB = 1048576;
// A full chunk as stored in the encrypted file: 1048576 bytes of ciphertext plus a 16-byte tag,
// 1048592 in all. The tamper cases use it to find the chunk boundaries.
constexpr qint64 sealedChunk = MiB + 16;

// The i / 251 term keeps the bytes from repeating every 256 positions, which i * 31 alone would
// do. Byte 0 is 0 and byte 1048576 is 81, so the first two chunks of a large pattern differ.
QByteArray pattern(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + i / 251) & 0xff);
    return bytes;
}

// The checks need a void function, and by default a failed one returns from this helper alone: the
// test is marked failed but its caller runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// zeroKeyField and vectorNonceField are the text forms that decryptFile takes for zeroKey and
// vectorPrefix. A change to one of a pair needs the same change in the other, and new expected
// bytes in the tests.
const QByteArray zeroKey(32, '\0');
const QByteArray vectorPrefix = QByteArray::fromHex("0001020304050607");
const QString zeroKeyField = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=");
const QString vectorNonceField = QStringLiteral("v2:AAECAwQFBgc=");

} // namespace

// Runs FileCipher on real files in a temporary directory. Successful calls are awaited with
// QCoro::waitFor; expected failures go through outcomeOf, whose text is compared with the
// exception name and message. Tests that need repeatable bytes call _encrypt with a fixed key and
// prefix, since encryptFile picks new ones per call.
class TestFileCipher : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;

    QString path(const char *name) const { return _dir->filePath(QString::fromLatin1(name)); }

    // Neither the plaintext nor its partial file may be left after a failed decryption.
    void verifyNothingWritten(const QString &destination)
    {
        QVERIFY(!QFile::exists(destination));
        QVERIFY(!QFile::exists(destination + QStringLiteral(".part")));
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so a file such as enc from
    // one row is not there in the next. Assigning the new directory destroys the old object, which
    // removes its files.
    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(_dir->isValid());
    }

    // The chunk count is the size divided by 1 MiB, rounded up, but at least 1: empty input still
    // gets a chunk so that it has a tag. Exactly 1 MiB stays one chunk, with no empty chunk after
    // it.
    void roundTrip_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("chunks");
        QTest::newRow("empty") << qint64(0) << qint64(1);
        QTest::newRow("1 byte") << qint64(1) << qint64(1);
        QTest::newRow("1 MiB - 1") << MiB - 1 << qint64(1);
        QTest::newRow("1 MiB") << MiB << qint64(1);
        QTest::newRow("1 MiB + 1") << MiB + 1 << qint64(2);
        QTest::newRow("3 MiB + 5") << 3 * MiB + 5 << qint64(4);
    }
    void roundTrip()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, chunks);
        const QByteArray plain = pattern(size);
        writeFile(path("plain"), plain);

        const auto [keyField, nonceField] = QCoro::waitFor(FileCipher::encryptFile(path("plain"), path("enc")));
        // 32 key bytes make 44 base64 characters; the nonce field is "v2:" plus 12 characters for
        // the 8-byte prefix.
        QCOMPARE(keyField.size(), 44);
        QCOMPARE(nonceField.size(), 15);
        QVERIFY(FileCipher::isChunked(nonceField));
        // The size leaves no room for a header, just chunks and their tags: 3 MiB + 5 bytes gives
        // 3145733 + 64 = 3145797.
        QCOMPARE(QFileInfo(path("enc")).size(), size + 16 * chunks);
        QVERIFY(!QFile::exists(path("enc.part")));

        // An older file under the destination name is replaced.
        writeFile(path("out"), "stale");
        QCoro::waitFor(FileCipher::decryptFile(path("enc"), path("out"), keyField, nonceField));
        QVERIFY(readFile(path("out")) == plain);
        QVERIFY(!QFile::exists(path("out.part")));
    }

    void knownVectors()
    {
        // A nonce is the 8-byte prefix followed by the chunk index as 4 big-endian bytes. Index
        // 0x01020304 pins down the byte order, which 0 alone could not.
        QCOMPARE(FileCipher::_nonce(vectorPrefix, 0).toHex(), QByteArray("000102030405060700000000"));
        QCOMPARE(FileCipher::_nonce(vectorPrefix, 1).toHex(), QByteArray("000102030405060700000001"));
        QCOMPARE(FileCipher::_nonce(vectorPrefix, 0x01020304).toHex(), QByteArray("000102030405060701020304"));

        writeFile(path("empty"), {});
        FileCipher::_encrypt(path("empty"), path("empty.enc"), zeroKey, vectorPrefix);
        QCOMPARE(readFile(path("empty.enc")).toHex(), QByteArray("5dda5cb442d632ca304fa54b042ece9b"));

        writeFile(path("hello"), "hello");
        FileCipher::_encrypt(path("hello"), path("hello.enc"), zeroKey, vectorPrefix);
        QCOMPARE(readFile(path("hello.enc")).toHex(), QByteArray("cc878b2d1db3f504ec00b26992789628c2e487132c"));

        QCoro::waitFor(FileCipher::decryptFile(path("hello.enc"), path("hello.out"), zeroKeyField, vectorNonceField));
        QCOMPARE(readFile(path("hello.out")), QByteArray("hello"));
    }

    void sealedAsNotLastIsRefused()
    {
        // "hello" sealed as a chunk that has a successor: the file was cut after it.
        writeFile(path("cut"), QByteArray::fromHex("cc878b2d1d9b7f489964ebd15db03181605f5d9377"));
        // The first 5 bytes equal those of hello.enc in knownVectors and the 16 tag bytes differ,
        // so being last affects the tag and not the ciphertext. Nothing follows this chunk, so it
        // is opened as the last one and the tag does not match.
        QCOMPARE(outcomeOf(FileCipher::decryptFile(path("cut"), path("out"), zeroKeyField, vectorNonceField)),
                 QStringLiteral("DecryptionException(authentication_failed)"));
        verifyNothingWritten(path("out"));
    }

    void tamperedFileFails_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("cut at chunk boundary") << QStringLiteral("cut");
        QTest::newRow("flipped byte in first chunk") << QStringLiteral("flip-first");
        QTest::newRow("flipped byte in last tag") << QStringLiteral("flip-last");
        QTest::newRow("swapped chunks") << QStringLiteral("swap");
        QTest::newRow("extra chunk") << QStringLiteral("extend");
        QTest::newRow("wrong key") << QStringLiteral("key");
    }
    void tamperedFileFails()
    {
        QFETCH(QString, damage);
        // Three chunks: two full ones, which can be swapped without moving a boundary, and one of
        // 100 bytes.
        writeFile(path("plain"), pattern(2 * MiB + 100));
        auto [keyField, nonceField] = QCoro::waitFor(FileCipher::encryptFile(path("plain"), path("enc")));
        QByteArray enc = readFile(path("enc"));
        QCOMPARE(enc.size(), 2 * MiB + 100 + 3 * 16);

        if (damage == u"cut") {
            // Both remaining chunks are intact, but the second was sealed as not last and now ends
            // the file.
            enc.truncate(2 * sealedChunk);
        } else if (damage == u"flip-first") {
            enc[1000] = char(enc[1000] ^ 0x01);
        } else if (damage == u"flip-last") {
            enc[enc.size() - 1] = char(enc[enc.size() - 1] ^ 0x80);
        } else if (damage == u"swap") {
            // Lengths stay the same, so it is the chunk index in the nonce that exposes this: the
            // chunk sealed with index 1 is opened with index 0.
            enc = enc.mid(sealedChunk, sealedChunk) + enc.left(sealedChunk) + enc.mid(2 * sealedChunk);
        } else if (damage == u"extend") {
            // A whole extra chunk after the sealed last one.
            enc = enc.left(2 * sealedChunk) + enc.left(sealedChunk) + enc.mid(2 * sealedChunk);
        } else {
            // Reached by any damage name without a branch above, so a new row needs its own
            // branch. The replacement must be a well-formed key, or the result would be the "bad
            // key or nonce" format error instead.
            keyField = QStringLiteral("AQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=");
        }
        writeFile(path("enc"), enc);

        QCOMPARE(outcomeOf(FileCipher::decryptFile(path("enc"), path("out"), keyField, nonceField)),
                 QStringLiteral("DecryptionException(authentication_failed)"));
        verifyNothingWritten(path("out"));
    }

    void malformedInputFails_data()
    {
        QTest::addColumn<QString>("source"); // "none", "15 bytes", or a sealed full chunk and 5 bytes more
        QTest::addColumn<QString>("keyField");
        QTest::addColumn<QString>("nonceField");
        QTest::addColumn<QString>("message");
        // Field checks come before any file is opened: the missing source is never noticed.
        QTest::newRow("legacy nonce field") << QStringLiteral("none") << zeroKeyField << QStringLiteral("AAECAwQFBgcICQoL")
                                            << QStringLiteral("not a chunked attachment");
        // Seven bytes also encode to 12 characters, and 31 key bytes to 44, so the text is as long
        // as a valid field and the decoded length has to be checked.
        QTest::newRow("7-byte prefix") << QStringLiteral("none") << zeroKeyField << QStringLiteral("v2:AAECAwQFBg==")
                                       << QStringLiteral("bad key or nonce");
        QTest::newRow("31-byte key") << QStringLiteral("none")
                                     << QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==") << vectorNonceField
                                     << QStringLiteral("bad key or nonce");
        QTest::newRow("key not base64") << QStringLiteral("none")
                                        << QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA*=") << vectorNonceField
                                        << QStringLiteral("bad key or nonce");
        // One byte less than a lone tag, which is the smallest encrypted file.
        QTest::newRow("15-byte source") << QStringLiteral("15 bytes") << zeroKeyField << vectorNonceField
                                        << QStringLiteral("short");
        QTest::newRow("5-byte last chunk") << QStringLiteral("chunk+5") << zeroKeyField << vectorNonceField
                                           << QStringLiteral("short chunk");
    }
    void malformedInputFails()
    {
        QFETCH(QString, source);
        QFETCH(QString, keyField);
        QFETCH(QString, nonceField);
        QFETCH(QString, message);
        if (source == u"15 bytes") {
            writeFile(path("enc"), pattern(15));
        } else if (source == u"chunk+5") {
            // The first chunk authenticates (sealed as not last), then a 5-byte remainder.
            writeFile(path("plain"), pattern(2 * MiB));
            // Uses the fixed key and prefix because the row's fields are set before the test runs
            // and cannot come from encryptFile.
            FileCipher::_encrypt(path("plain"), path("enc"), zeroKey, vectorPrefix);
            writeFile(path("enc"), readFile(path("enc")).left(sealedChunk) + "12345");
        }
        QCOMPARE(outcomeOf(FileCipher::decryptFile(path("enc"), path("out"), keyField, nonceField)),
                 QStringLiteral("FormatException: ") + message);
        verifyNothingWritten(path("out"));
    }

    void missingSourceFails()
    {
        const QString cannotOpen = QStringLiteral("FileSystemException: cannot open ") + path("absent");
        QCOMPARE(outcomeOf(FileCipher::encryptFile(path("absent"), path("enc"))), cannotOpen);
        verifyNothingWritten(path("enc"));
        QCOMPARE(outcomeOf(FileCipher::decryptFile(path("absent"), path("out"), zeroKeyField, vectorNonceField)),
                 cannotOpen);
        verifyNothingWritten(path("out"));
    }

    void freshKeyAndPrefixEachTime()
    {
        writeFile(path("plain"), "same text");
        // Equal key, prefix and text give equal bytes, as knownVectors relies on. With a reused
        // pair the nonces would repeat across files, so encryptFile has to draw both anew.
        const auto first = QCoro::waitFor(FileCipher::encryptFile(path("plain"), path("a")));
        const auto second = QCoro::waitFor(FileCipher::encryptFile(path("plain"), path("b")));
        QVERIFY(first.first != second.first);
        QVERIFY(first.second != second.second);
        QVERIFY(readFile(path("a")) != readFile(path("b")));
    }
};

VARNEL_TEST(TestFileCipher)
#include "test_file_cipher.moc"
