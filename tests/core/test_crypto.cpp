// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/crypto.h"
#include "core/errors.h"
#include "test_registry.h"

#include <QTest>

namespace {

// Checks the crypto functions against fixed vectors, and the streaming GCM form against the
// one-call form on random keys. The AEAD tests are table-driven and go through seal and open,
// which choose AES-256-GCM or ChaCha20-Poly1305 by the row's Aead value, so one test body serves
// both ciphers. Expected bytes are mostly written as hex text and decoded here, with spaces
// dropped. Two kinds of failure are kept apart throughout: a wrong size throws ArgumentError,
// while input that does not authenticate gives an empty optional.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Gives count bytes that rise by one: counting(0x80, 32) is 80, 81 and so on up to 9f.
QByteArray counting(int from, int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out.append(char(from + i));
    return out;
}

enum class Aead { Gcm, ChaCha };

crypto::Sealed seal(Aead aead, const QByteArray &key, const QByteArray &nonce, const QByteArray &plain,
                    const QByteArray &aad)
{
    return aead == Aead::Gcm ? crypto::aes256GcmEncrypt(key, nonce, plain, aad)
                             : crypto::chacha20Poly1305Encrypt(key, nonce, plain, aad);
}

// An empty optional means that authentication failed, and no plaintext comes back with it. The tag
// is passed apart from the ciphertext, just as seal returns them in two fields.
std::optional<QByteArray> open(Aead aead, const QByteArray &key, const QByteArray &nonce, const QByteArray &cipher,
                               const QByteArray &tag, const QByteArray &aad)
{
    return aead == Aead::Gcm ? crypto::aes256GcmDecrypt(key, nonce, cipher, tag, aad)
                             : crypto::chacha20Poly1305Decrypt(key, nonce, cipher, tag, aad);
}

} // namespace

// Lets Aead be a column type of the test tables. The macro specializes a Qt template, so it has to
// stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Aead)

class TestCrypto : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aeadVectors_data()
    {
        QTest::addColumn<Aead>("aead");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("nonce");
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("aad");
        QTest::addColumn<QByteArray>("cipher");
        QTest::addColumn<QByteArray>("tag");

        // RFC 8439, 2.8.2
        QTest::newRow("chacha20-poly1305 rfc8439")
            << Aead::ChaCha << counting(0x80, 32) << hex("070000004041424344454647")
            << QByteArray("Ladies and Gentlemen of the class of '99: If I could offer you only one tip for "
                          "the future, sunscreen would be it.")
            << hex("50515253c0c1c2c3c4c5c6c7")
            << hex("d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca96712"
                   "82fafb69da92728b1a71de0a9e060b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58"
                   "fab324e4fad675945585808b4831d7bc3ff4def08e4b7a9de576d26586cec64b6116")
            << hex("1ae10b594f09e26a7e902ecbd0600691");

        // The AES-256 cases of the GCM paper, 96-bit IV.
        const QByteArray zeroKey(32, '\0');
        const QByteArray zeroIv(12, '\0');
        // With no plaintext the tag is the whole output. This row also makes aeadVectors skip its
        // damaged-ciphertext step.
        QTest::newRow("gcm 13 empty") << Aead::Gcm << zeroKey << zeroIv << QByteArray() << QByteArray()
                                      << QByteArray() << hex("530f8afbc74536b9a963b4f1c4cb738b");
        QTest::newRow("gcm 14 one block") << Aead::Gcm << zeroKey << zeroIv << QByteArray(16, '\0') << QByteArray()
                                          << hex("cea7403d4d606b6e074ec5d3baf39d18")
                                          << hex("d0d1c8a799996bf0265b98b5d48ab919");
        const QByteArray key = hex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
        const QByteArray iv = hex("cafebabefacedbaddecaf888");
        // 64 bytes, which is exactly four AES blocks of 16.
        const QByteArray plain = hex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
                                     "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255");
        const QByteArray cipher = hex("522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
                                      "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad");
        QTest::newRow("gcm 15 four blocks") << Aead::Gcm << key << iv << plain << QByteArray() << cipher
                                            << hex("b094dac5d93471bdec1a502270e3cc6c");
        // 60 bytes leave a last block of only 12. GCM encrypts in counter mode, so a shorter
        // plaintext gives the same ciphertext cut at the same place, and the row can reuse the
        // first 60 bytes; only the tag is different.
        QTest::newRow("gcm 16 with aad") << Aead::Gcm << key << iv << plain.left(60)
                                         << hex("feedfacedeadbeeffeedfacedeadbeefabaddad2") << cipher.left(60)
                                         << hex("76fc6ece0f4e1768cddf8853bb2d551b");
    }
    void aeadVectors()
    {
        QFETCH(Aead, aead);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, nonce);
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, aad);
        QFETCH(QByteArray, cipher);
        QFETCH(QByteArray, tag);

        const crypto::Sealed sealed = seal(aead, key, nonce, plain, aad);
        QCOMPARE(sealed.ciphertext.toHex(), cipher.toHex());
        QCOMPARE(sealed.tag.toHex(), tag.toHex());
        // Decrypts the table's ciphertext and tag, not the ones just made, so a mistake made alike
        // in both directions cannot cancel itself out.
        QCOMPARE(open(aead, key, nonce, cipher, tag, aad), std::optional<QByteArray>(plain));

        // Any change to what the tag covers fails authentication, as does a cut tag.
        QByteArray badTag = tag;
        // Flipping a bit always changes the byte, whatever the vector holds. Writing to badTag
        // detaches it, so tag itself stays intact for the checks below.
        badTag[0] = char(badTag[0] ^ 1);
        QCOMPARE(open(aead, key, nonce, cipher, badTag, aad), std::nullopt);
        // A tag of 12 bytes is a right prefix of the real one, and must still be refused.
        QCOMPARE(open(aead, key, nonce, cipher, tag.left(12), aad), std::nullopt);
        QCOMPARE(open(aead, key, nonce, cipher, tag, aad + "x"), std::nullopt);
        QByteArray otherNonce = nonce;
        // Index 11 is the last byte of the 12-byte nonce that the rows here use.
        otherNonce[11] = char(otherNonce[11] ^ 1);
        QCOMPARE(open(aead, key, otherNonce, cipher, tag, aad), std::nullopt);
        // An empty ciphertext has no last byte to damage; the index would be -1.
        if (!cipher.isEmpty()) {
            QByteArray badCipher = cipher;
            badCipher[badCipher.size() - 1] = char(badCipher[badCipher.size() - 1] ^ 0x80);
            QCOMPARE(open(aead, key, nonce, badCipher, tag, aad), std::nullopt);
        }
    }

    // Each row gets one size wrong and keeps the other right, at 32 bytes for the key or 12 for
    // the nonce, so the exception can only come from the size under test.
    void aeadRejectsBadSizes_data()
    {
        QTest::addColumn<Aead>("aead");
        QTest::addColumn<int>("keySize");
        QTest::addColumn<int>("nonceSize");
        QTest::newRow("gcm short key") << Aead::Gcm << 16 << 12;
        QTest::newRow("gcm long nonce") << Aead::Gcm << 32 << 16;
        QTest::newRow("chacha long key") << Aead::ChaCha << 33 << 12;
        QTest::newRow("chacha short nonce") << Aead::ChaCha << 32 << 8;
    }
    void aeadRejectsBadSizes()
    {
        QFETCH(Aead, aead);
        QFETCH(int, keySize);
        QFETCH(int, nonceSize);
        const QByteArray key(keySize, 'k');
        const QByteArray nonce(nonceSize, 'n');
        QVERIFY_THROWS_EXCEPTION(ArgumentError, seal(aead, key, nonce, "x", {}));
        // The tag has its proper 16 bytes, so it cannot be the cause of the exception. The size
        // must be reported by throwing, not by the empty optional that stands for failed
        // authentication.
        QVERIFY_THROWS_EXCEPTION(ArgumentError, open(aead, key, nonce, "x", QByteArray(16, 't'), {}));
    }

    void digests_data()
    {
        QTest::addColumn<QByteArray>("actual");
        QTest::addColumn<QByteArray>("expected");
        // The digests are computed while the table is built, which lets functions with different
        // parameters share one comparison. An exception from one of them would therefore surface
        // in digests_data, not in its row.
        QTest::newRow("sha256 abc") << crypto::sha256("abc")
                                    << hex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        QTest::newRow("sha256 empty") << crypto::sha256({})
                                      << hex("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
        QTest::newRow("sha512 abc") << crypto::sha512("abc")
                                    << hex("ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
                                           "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
        // RFC 4231, cases 1 and 2
        QTest::newRow("hmac 4231-1") << crypto::hmacSha256(QByteArray(20, '\x0b'), "Hi There")
                                     << hex("b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
        QTest::newRow("hmac 4231-2") << crypto::hmacSha256("Jefe", "what do ya want for nothing?")
                                     << hex("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
        // HMAC pads a short key with zeros up to the block size, so an empty key is valid input
        // and must give a digest, not an error.
        QTest::newRow("hmac empty key") << crypto::hmacSha256({}, {})
                                        << hex("b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
    }
    void digests()
    {
        QFETCH(QByteArray, actual);
        QFETCH(QByteArray, expected);
        QCOMPARE(actual.toHex(), expected.toHex());
    }

    // Feeds one million letters a, as 1000 pieces of 993 bytes and 1000 of 7, and expects the
    // digest of the whole. Neither length is a multiple of SHA-256's 64-byte block, so the stream
    // has to carry partial blocks from one add to the next.
    void sha256Stream()
    {
        crypto::Sha256Stream stream;
        const QByteArray block(1000, 'a');
        // The start offset runs from 0 to 6, so the furthest read ends at 6 + 993 = 999, inside
        // the block of 1000.
        for (int i = 0; i < 1000; ++i)
            stream.add(block.constData() + (i % 7), 993); // pieces that start unevenly
        for (int i = 0; i < 1000; ++i)
            stream.add(block.left(7));
        QCOMPARE(stream.finish().toHex(),
                 QByteArray("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"));
        // finish also starts the stream afresh: the next digest covers only these two pieces, and
        // a finish with nothing added gives the digest of the empty message.
        stream.add("ab");
        stream.add("c");
        QCOMPARE(stream.finish(), crypto::sha256("abc"));
        QCOMPARE(stream.finish(), crypto::sha256({}));
    }

    void aesGcmStreamMatchesOneCall()
    {
        const QByteArray key = crypto::randomBytes(32);
        const QByteArray nonce = crypto::randomBytes(12);
        QByteArray plain;
        // The i / 7 term shifts the sequence, so that the bytes do not simply repeat every 256
        // positions.
        for (int i = 0; i < 5000; ++i)
            plain += char(i * 31 + i / 7);
        // The stream appends to the caller's array and leaves what is already there. The array has
        // to stay alive for as long as the stream is in use.
        QByteArray out = "head";
        crypto::Aes256GcmEncryptStream stream(key, nonce, out);
        // Pieces grow as 1, 4, 13, 40, 121, 364, 1093 and 3280, which makes 4916 bytes, and the
        // last one is trimmed to the 84 that remain. The position moves on by the old piece size
        // before the size is updated.
        for (qsizetype at = 0, piece = 1; at < plain.size(); at += piece, piece = piece * 3 + 1)
            stream.add(plain.constData() + at, std::min(piece, plain.size() - at)); // uneven, not block-sized
        // A null pointer with length 0 is allowed, and must change neither the ciphertext nor the
        // tag.
        stream.add(nullptr, 0);
        const QByteArray tag = stream.finish();
        const crypto::Sealed whole = crypto::aes256GcmEncrypt(key, nonce, plain);
        QCOMPARE(out, "head" + whole.ciphertext);
        QCOMPARE(tag, whole.tag);
        // Once finish has made the tag, the stream is closed for good, unlike Sha256Stream, which
        // can be used again.
        QVERIFY_THROWS_EXCEPTION(StateError, stream.add("x", 1));
        // The key size is checked in the constructor, before a single byte is added.
        QVERIFY_THROWS_EXCEPTION(ArgumentError, crypto::Aes256GcmEncryptStream(key.left(16), nonce, out));
    }

    void pbkdf2_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<int>("iterations");
        QTest::addColumn<QByteArray>("expected");
        // RFC 7914, section 11
        QTest::newRow("passwd salt 1") << QByteArray("passwd") << QByteArray("salt") << 1
                                       << hex("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                                              "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
        QTest::newRow("Password NaCl 80000") << QByteArray("Password") << QByteArray("NaCl") << 80000
                                             << hex("4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
                                                    "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
        QTest::newRow("password 200000") << QByteArray("password") << counting(0, 16) << 200000
                                         << hex("581fe8327ebf9c191ed43b9aec17f821762c0a24aa35a933c8dc649cdc60feee");
        QTest::newRow("pin 50000") << QByteArray("1234") << counting(0, 16) << 50000
                                   << QByteArray::fromBase64("gzg5f/emNmfb8VB7ZL9ZkbU8IODiw+PaSwQfg11odDg=");
    }
    void pbkdf2()
    {
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, salt);
        QFETCH(int, iterations);
        QFETCH(QByteArray, expected);
        // The row's expected value sets how many bytes are derived: 64 for the first two rows,
        // which takes two blocks of HMAC-SHA-256 output, and 32 for the others, which takes one.
        QCOMPARE(crypto::pbkdf2Sha256(password, salt, iterations, int(expected.size())).toHex(), expected.toHex());
    }

    void pbkdf2RejectsNonsense()
    {
        QVERIFY_THROWS_EXCEPTION(ArgumentError, crypto::pbkdf2Sha256("p", "s", 0, 32));
        QVERIFY_THROWS_EXCEPTION(ArgumentError, crypto::pbkdf2Sha256("p", "s", 1, 0));
    }

    void compareAndRandom()
    {
        QVERIFY(crypto::constantTimeEquals("abc", "abc"));
        QVERIFY(crypto::constantTimeEquals({}, {}));
        QVERIFY(!crypto::constantTimeEquals("abc", "abd"));
        // Different lengths are simply unequal, even when one text is a prefix of the other.
        QVERIFY(!crypto::constantTimeEquals("abc", "ab"));
        const QByteArray a = crypto::randomBytes(32);
        QCOMPARE(a.size(), 32);
        // Two honest draws of 32 bytes would match with a chance of 1 in 2 to the 256th, so
        // equality would mean that the generator repeats itself.
        QVERIFY(a != crypto::randomBytes(32));
        QCOMPARE(crypto::randomBytes(0), QByteArray());
        // Zero bytes is a valid request, but a negative count must throw before it is used as a
        // size.
        QVERIFY_THROWS_EXCEPTION(ArgumentError, crypto::randomBytes(-1));
    }
};

VARNEL_TEST(TestCrypto)
#include "test_crypto.moc"
