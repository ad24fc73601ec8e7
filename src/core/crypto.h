// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <memory>
#include <optional>

// Cryptographic primitives over OpenSSL 3. Failures of the library itself throw StateError;
// an authentication failure is an ordinary result (nullopt), never an exception.
namespace crypto {

QByteArray randomBytes(int count);
QByteArray sha256(const QByteArray &data);
QByteArray sha512(const QByteArray &data);
QByteArray hmacSha256(const QByteArray &key, const QByteArray &data);
QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations, int length);
// Compares in time independent of the contents.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b);

struct Sealed
{
    QByteArray ciphertext;
    QByteArray tag; // 16 bytes
};

// key 32 bytes, nonce 12 bytes; a wrong length throws ArgumentError. A tag that is not
// 16 bytes fails authentication like a wrong one.
Sealed aes256GcmEncrypt(const QByteArray &key, const QByteArray &nonce, const QByteArray &plaintext,
                        const QByteArray &aad = {});
std::optional<QByteArray> aes256GcmDecrypt(const QByteArray &key, const QByteArray &nonce,
                                           const QByteArray &ciphertext, const QByteArray &tag,
                                           const QByteArray &aad = {});
Sealed chacha20Poly1305Encrypt(const QByteArray &key, const QByteArray &nonce, const QByteArray &plaintext,
                               const QByteArray &aad = {});
std::optional<QByteArray> chacha20Poly1305Decrypt(const QByteArray &key, const QByteArray &nonce,
                                                  const QByteArray &ciphertext, const QByteArray &tag,
                                                  const QByteArray &aad = {});

// AES-256-GCM over plaintext fed in pieces, the ciphertext appended to out as it comes: the
// same ciphertext and tag as aes256GcmEncrypt over the pieces joined, without a second copy.
class Aes256GcmEncryptStream
{
public:
    Aes256GcmEncryptStream(const QByteArray &key, const QByteArray &nonce, QByteArray &out);
    ~Aes256GcmEncryptStream();
    Aes256GcmEncryptStream(const Aes256GcmEncryptStream &) = delete;
    Aes256GcmEncryptStream &operator=(const Aes256GcmEncryptStream &) = delete;
    void add(const char *data, qsizetype size);
    // The 16-byte tag; nothing may be added after it.
    QByteArray finish();

private:
    struct State;
    std::unique_ptr<State> _state;
    QByteArray &_out;
};

// SHA-256 over data fed in pieces.
class Sha256Stream
{
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream &) = delete;
    Sha256Stream &operator=(const Sha256Stream &) = delete;
    void add(const char *data, qsizetype size);
    void add(const QByteArray &data) { add(data.constData(), data.size()); }
    // The digest of everything added; the stream then starts over empty.
    QByteArray finish();

private:
    struct State;
    std::unique_ptr<State> _state;
};

} // namespace crypto
