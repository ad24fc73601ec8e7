// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/safety_number.h"
#include "crypto/signal_crypto_provider.h"
#include "crypto/signal_error.h"
#include "test_registry.h"

#include <QTest>

namespace {

// A serialized public key: the type byte 0x05 and then 32 key bytes, 33 in all.
QByteArray key33(char fill)
{
    return QByteArray(1, '\x05') + QByteArray(32, fill);
}

// encrypt_func and decrypt_func share this signature, so one helper drives both. The status goes
// to rc and the output is returned; for refused input the callers check the status alone.
QByteArray run(int (*f)(signal_buffer **, int, const uint8_t *, size_t, const uint8_t *, size_t,
                        const uint8_t *, size_t, void *),
               int mode, const QByteArray &key, const QByteArray &iv, const QByteArray &input, int *rc)
{
    SignalBuffer out;
    *rc = f(out.out(), mode, reinterpret_cast<const uint8_t *>(key.constData()), size_t(key.size()),
            reinterpret_cast<const uint8_t *>(iv.constData()), size_t(iv.size()),
            reinterpret_cast<const uint8_t *>(input.constData()), size_t(input.size()), nullptr);
    return out.bytes();
}

} // namespace

// Checks safetyNumberOf and the callbacks of signalCryptoProvider, which are called directly
// through their function pointers. Expected values are fixed constants, so a changed format or
// algorithm shows up even when encryption and decryption still agree with each other.
class TestSignalPrimitives : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void safetyNumberWorkedExample()
    {
        auto context = newSignalContext();
        const QString expected = QStringLiteral("582552341579821802789629536899831383471557177827683832944406");
        QCOMPARE(safetyNumberOf(context.get(), QStringLiteral("alice"), key33('\x01'), QStringLiteral("bob"),
                                key33('\x02')),
                 expected);
        // The same two users seen from bob's side. Both must read the same 60 digits, so the
        // result cannot depend on which user is passed first.
        QCOMPARE(safetyNumberOf(context.get(), QStringLiteral("bob"), key33('\x02'), QStringLiteral("alice"),
                                key33('\x01')),
                 expected);
    }

    void safetyNumberRefusesBadInput_data()
    {
        QTest::addColumn<QString>("peerId");
        QTest::addColumn<QByteArray>("peerKey");
        QTest::addColumn<QString>("error");
        // The length is the right 33 bytes, so the type byte alone causes the refusal; the next
        // row has no type byte.
        QTest::newRow("type byte 4") << QStringLiteral("bob") << (QByteArray(1, '\x04') + QByteArray(32, 2))
                                     << QStringLiteral("InvalidKeyException");
        QTest::newRow("32 bytes") << QStringLiteral("bob") << QByteArray(32, 2) << QStringLiteral("InvalidKeyException");
        QTest::newRow("empty") << QStringLiteral("bob") << QByteArray() << QStringLiteral("InvalidKeyException");
        // QChar(0) puts the NUL inside the id, giving four characters. The key is valid, so the
        // error has to come from the id.
        QTest::newRow("NUL in id") << QStringLiteral("bo") + QChar(0) + u'b' << key33('\x02')
                                   << QStringLiteral("user id contains NUL");
    }
    void safetyNumberRefusesBadInput()
    {
        QFETCH(QString, peerId);
        QFETCH(QByteArray, peerKey);
        QFETCH(QString, error);
        auto context = newSignalContext();
        try {
            safetyNumberOf(context.get(), QStringLiteral("alice"), key33('\x01'), peerId, peerKey);
            // Reached when bad input is accepted. The catch takes VarnelError alone; an exception
            // of another type leaves the test function.
            QFAIL("no error");
        } catch (const VarnelError &e) {
            QCOMPARE(e.code(), error);
        }
    }

    // Known answers: NIST SP 800-38A F.2.5 (CBC) and F.5.5 (CTR), AES-256, first block.
    void aesKnownAnswers_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("iv");
        QTest::addColumn<QByteArray>("firstBlock");
        QTest::newRow("cbc") << int(SG_CIPHER_AES_CBC_PKCS5)
                             << QByteArray::fromHex("000102030405060708090a0b0c0d0e0f")
                             << QByteArray::fromHex("f58c4c04d6e5f1ba779eabfb5f7bfbd6");
        QTest::newRow("ctr") << int(SG_CIPHER_AES_CTR_NOPADDING)
                             << QByteArray::fromHex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff")
                             << QByteArray::fromHex("601ec313775789a5b7a7f504bbf3d228");
    }
    void aesKnownAnswers()
    {
        QFETCH(int, mode);
        QFETCH(QByteArray, iv);
        QFETCH(QByteArray, firstBlock);
        const auto key = QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
        const auto plain = QByteArray::fromHex("6bc1bee22e409f96e93d7e117393172a");
        const auto &p = signalCryptoProvider();
        int rc = 0;
        const QByteArray cipher = run(p.encrypt_func, mode, key, iv, plain, &rc);
        QCOMPARE(rc, 0);
        // The CBC output has a second block made from padding, which the vector does not cover, so
        // 16 bytes are compared.
        QCOMPARE(cipher.left(16), firstBlock);
        // CBC adds a whole padding block to a block-aligned input; CTR adds nothing.
        QCOMPARE(cipher.size(), mode == SG_CIPHER_AES_CBC_PKCS5 ? 32 : 16);
        // For CBC this passes in 32 bytes and must get 16 back, which shows that the padding is
        // removed.
        QCOMPARE(run(p.decrypt_func, mode, key, iv, cipher, &rc), plain);
        QCOMPARE(rc, 0);
    }

    void aesRefusesBadInput()
    {
        const auto &p = signalCryptoProvider();
        const QByteArray key(32, 'k');
        const QByteArray iv(16, 'i');
        int rc = 0;
        // AES keys are 16, 24 or 32 bytes, so 20 is refused; the next call has a good key but a
        // 12-byte IV where the block size calls for 16.
        run(p.encrypt_func, SG_CIPHER_AES_CBC_PKCS5, QByteArray(20, 'k'), iv, "x", &rc);
        QCOMPARE(rc, SG_ERR_INVAL);
        run(p.encrypt_func, SG_CIPHER_AES_CBC_PKCS5, key, QByteArray(12, 'i'), "x", &rc);
        QCOMPARE(rc, SG_ERR_INVAL);
        // A ciphertext that is not whole blocks fails to unpad.
        run(p.decrypt_func, SG_CIPHER_AES_CBC_PKCS5, key, iv, QByteArray(17, 'c'), &rc);
        // 17 bytes is one block and one byte over. Any negative status will do here, unlike in the
        // two calls above.
        QVERIFY(rc < 0);
    }

    void hmacAndDigestKnownAnswers()
    {
        const auto &p = signalCryptoProvider();
        // RFC 4231 test case 2.
        void *hmac = nullptr;
        QCOMPARE(p.hmac_sha256_init_func(&hmac, reinterpret_cast<const uint8_t *>("Jefe"), 4, nullptr), 0);
        const QByteArray data("what do ya want for nothing?");
        QCOMPARE(p.hmac_sha256_update_func(hmac, reinterpret_cast<const uint8_t *>(data.constData()),
                                           size_t(data.size()), nullptr),
                 0);
        SignalBuffer mac;
        QCOMPARE(p.hmac_sha256_final_func(hmac, mac.out(), nullptr), 0);
        // The context outlives final and is released here; the MAC is in its own buffer and is
        // still read afterwards.
        p.hmac_sha256_cleanup_func(hmac, nullptr);
        QCOMPARE(mac.bytes().toHex(), QByteArray("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"));

        // The digest context is used again after each final.
        void *digest = nullptr;
        QCOMPARE(p.sha512_digest_init_func(&digest, nullptr), 0);
        // The second round gives the digest of "abc" again only if final resets the context;
        // otherwise the first round's input would still count. There is one init before the loop
        // and one cleanup after it.
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(p.sha512_digest_update_func(digest, reinterpret_cast<const uint8_t *>("abc"), 3, nullptr), 0);
            SignalBuffer out;
            QCOMPARE(p.sha512_digest_final_func(digest, out.out(), nullptr), 0);
            // 32 hex digits are the first 16 of the 64 digest bytes.
            QCOMPARE(out.bytes().toHex().left(32), QByteArray("ddaf35a193617abacc417349ae204131"));
        }
        p.sha512_digest_cleanup_func(digest, nullptr);
    }
};

VARNEL_TEST(TestSignalPrimitives)
#include "test_signal_primitives.moc"
