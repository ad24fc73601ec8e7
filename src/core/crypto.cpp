// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/crypto.h"

#include "core/errors.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>

namespace crypto {

namespace {

// Wraps OpenSSL for random bytes, digests, HMAC, PBKDF2 and two AEAD ciphers, with libraryFailure
// raising a StateError when a call is refused. One-shot encryption goes through seal and
// decryption through open; both get a prepared context from startCipher, push the data through
// runCipher and end with the tag. The encrypting stream keeps such a context between calls and
// appends to the caller's buffer, so finish comes once, after the last add. The digest stream
// restarts itself in finish and can be used again.
constexpr int KeySize = 32;
constexpr int NonceSize = 12;
constexpr int TagSize = 16;
// EVP update calls take an int length; larger inputs go in pieces.
constexpr qsizetype MaxPiece = qsizetype(1) << 30;

// The text names the step that failed, for example "Bad state: openssl: cipher init".
[[noreturn]] void libraryFailure(const char *what)
{
    throw StateError(QStringLiteral("openssl: ") + QLatin1String(what));
}

// constData() does not detach, so reading a shared array makes no copy.
const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

// data() detaches first, so writing through the pointer cannot change another QByteArray that
// shares the buffer.
unsigned char *bytes(QByteArray &data)
{
    return reinterpret_cast<unsigned char *>(data.data());
}

// Lets unique_ptr free the context even when libraryFailure throws halfway through an operation.
struct CipherContextFree
{
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// OpenSSL gets bare pointers and reads a fixed number of bytes from them, so a shorter array has
// to be stopped here or it would be read past its end.
void checkKeyAndNonce(const QByteArray &key, const QByteArray &nonce)
{
    if (key.size() != KeySize)
        throw ArgumentError(QStringLiteral("key must be 32 bytes"));
    if (nonce.size() != NonceSize)
        throw ArgumentError(QStringLiteral("nonce must be 12 bytes"));
}

CipherContext startCipher(const EVP_CIPHER *cipher, bool encrypt, const QByteArray &key,
                          const QByteArray &nonce, const QByteArray &aad)
{
    checkKeyAndNonce(key, nonce);
    CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        libraryFailure("cipher context");
    // The 12-byte nonce is the default IV length of both AEAD ciphers used here.
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, bytes(key), bytes(nonce), encrypt ? 1 : 0) != 1)
        libraryFailure("cipher init");
    // A null output pointer marks the input as associated data, which is authenticated but not
    // encrypted and must come before the message. With 2.5 GiB the pieces are 1, 1 and 0.5 GiB; an
    // empty aad makes no call.
    for (qsizetype at = 0; at < aad.size(); at += MaxPiece) {
        int written = 0;
        const int piece = int(std::min(MaxPiece, aad.size() - at));
        if (EVP_CipherUpdate(ctx.get(), nullptr, &written, bytes(aad) + at, piece) != 1)
            libraryFailure("cipher aad");
    }
    return ctx;
}

// Runs the stream part of the cipher; false when the library refuses.
bool runCipher(EVP_CIPHER_CTX *ctx, const QByteArray &in, QByteArray &out)
{
    // Both ciphers give one output byte for each input byte, so the input's size is enough room.
    out.resize(in.size());
    qsizetype produced = 0;
    for (qsizetype at = 0; at < in.size(); at += MaxPiece) {
        int written = 0;
        const int piece = int(std::min(MaxPiece, in.size() - at));
        if (EVP_CipherUpdate(ctx, bytes(out) + produced, &written, bytes(in) + at, piece) != 1)
            return false;
        produced += written;
    }
    out.resize(produced);
    return true;
}

Sealed seal(const EVP_CIPHER *cipher, const QByteArray &key, const QByteArray &nonce,
            const QByteArray &plaintext, const QByteArray &aad)
{
    CipherContext ctx = startCipher(cipher, true, key, nonce, aad);
    Sealed sealed;
    if (!runCipher(ctx.get(), plaintext, sealed.ciphertext))
        libraryFailure("encrypt");
    int written = 0;
    unsigned char tail[32];
    // These ciphers hold no bytes back, so finalizing must write 0 bytes; tail only gives it
    // somewhere to point. The tag can be read only after this step.
    if (EVP_CipherFinal_ex(ctx.get(), tail, &written) != 1 || written != 0)
        libraryFailure("encrypt final");
    sealed.tag.resize(TagSize);
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, TagSize, sealed.tag.data()) != 1)
        libraryFailure("get tag");
    return sealed;
}

std::optional<QByteArray> open(const EVP_CIPHER *cipher, const QByteArray &key, const QByteArray &nonce,
                               const QByteArray &ciphertext, const QByteArray &tag, const QByteArray &aad)
{
    // Checked ahead of the tag, so a wrong key or nonce length throws even when the tag's length
    // is wrong too.
    checkKeyAndNonce(key, nonce);
    // A tag of another length can only come from a damaged input.
    if (tag.size() != TagSize)
        return std::nullopt;
    CipherContext ctx = startCipher(cipher, false, key, nonce, aad);
    QByteArray plaintext;
    if (!runCipher(ctx.get(), ciphertext, plaintext))
        libraryFailure("decrypt");
    // The control call takes a non-const pointer, so it gets a copy. The tag must be set before
    // finalizing, which compares it.
    QByteArray expected = tag;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, TagSize, expected.data()) != 1)
        libraryFailure("set tag");
    int written = 0;
    unsigned char tail[32];
    // The plaintext is already decrypted but unverified until this call accepts the tag. On a
    // mismatch it is wiped, so that no unauthenticated bytes reach the caller or stay in the freed
    // buffer.
    if (EVP_CipherFinal_ex(ctx.get(), tail, &written) != 1) {
        OPENSSL_cleanse(plaintext.data(), size_t(plaintext.size()));
        return std::nullopt;
    }
    return plaintext;
}

QByteArray digest(const EVP_MD *md, const QByteArray &data)
{
    QByteArray out(EVP_MD_get_size(md), Qt::Uninitialized);
    unsigned int size = 0;
    if (EVP_Digest(data.constData(), size_t(data.size()), bytes(out), &size, md, nullptr) != 1)
        libraryFailure("digest");
    out.resize(int(size));
    return out;
}

} // namespace

QByteArray randomBytes(int count)
{
    if (count < 0)
        throw ArgumentError(QStringLiteral("negative random byte count"));
    QByteArray out(count, Qt::Uninitialized);
    // A count of 0 gives an empty array without asking the generator.
    if (count > 0 && RAND_bytes(bytes(out), count) != 1)
        libraryFailure("random");
    return out;
}

QByteArray sha256(const QByteArray &data)
{
    return digest(EVP_sha256(), data);
}

QByteArray sha512(const QByteArray &data)
{
    return digest(EVP_sha512(), data);
}

QByteArray hmacSha256(const QByteArray &key, const QByteArray &data)
{
    // A null key pointer means "no key" to OpenSSL, not the empty key.
    static const unsigned char emptyKey = 0;
    // Room for the largest digest; the call reports 32 bytes for SHA-256 and the array is then cut
    // to that.
    QByteArray out(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int size = 0;
    if (!HMAC(EVP_sha256(), key.isEmpty() ? &emptyKey : bytes(key), int(key.size()), bytes(data),
              size_t(data.size()), bytes(out), &size))
        libraryFailure("hmac");
    out.resize(int(size));
    return out;
}

QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations, int length)
{
    if (iterations < 1 || length < 1)
        throw ArgumentError(QStringLiteral("pbkdf2 needs at least one iteration and one byte"));
    QByteArray out(length, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()), bytes(salt), int(salt.size()), iterations,
                          EVP_sha256(), length, bytes(out)) != 1)
        libraryFailure("pbkdf2");
    return out;
}

bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    // Only the contents are secret, never the length.
    if (a.size() != b.size())
        return false;
    // CRYPTO_memcmp does not stop at the first difference as memcmp may. Two empty arrays are
    // equal.
    return a.isEmpty() || CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

Sealed aes256GcmEncrypt(const QByteArray &key, const QByteArray &nonce, const QByteArray &plaintext,
                        const QByteArray &aad)
{
    return seal(EVP_aes_256_gcm(), key, nonce, plaintext, aad);
}

std::optional<QByteArray> aes256GcmDecrypt(const QByteArray &key, const QByteArray &nonce,
                                           const QByteArray &ciphertext, const QByteArray &tag,
                                           const QByteArray &aad)
{
    return open(EVP_aes_256_gcm(), key, nonce, ciphertext, tag, aad);
}

Sealed chacha20Poly1305Encrypt(const QByteArray &key, const QByteArray &nonce, const QByteArray &plaintext,
                               const QByteArray &aad)
{
    return seal(EVP_chacha20_poly1305(), key, nonce, plaintext, aad);
}

std::optional<QByteArray> chacha20Poly1305Decrypt(const QByteArray &key, const QByteArray &nonce,
                                                  const QByteArray &ciphertext, const QByteArray &tag,
                                                  const QByteArray &aad)
{
    return open(EVP_chacha20_poly1305(), key, nonce, ciphertext, tag, aad);
}

// Kept out of the header so that it needs no OpenSSL types. A null ctx means that finish() has
// completed.
struct Aes256GcmEncryptStream::State
{
    CipherContext ctx;
};

// Starts the cipher at once, without associated data, so a wrong key or nonce length throws here.
// Only a reference to out is kept: the array must outlive the stream's use.
Aes256GcmEncryptStream::Aes256GcmEncryptStream(const QByteArray &key, const QByteArray &nonce, QByteArray &out)
    : _state(std::make_unique<State>(State {startCipher(EVP_aes_256_gcm(), true, key, nonce, {})})), _out(out)
{
}

// Defaulted here because unique_ptr needs the complete State to delete it.
Aes256GcmEncryptStream::~Aes256GcmEncryptStream() = default;

void Aes256GcmEncryptStream::add(const char *data, qsizetype size)
{
    if (!_state->ctx)
        throw StateError(QStringLiteral("cipher stream already finished"));
    // What out already holds is kept: with 100 bytes in it and 50 added, it grows to 150 and the
    // new ciphertext starts at offset 100.
    const qsizetype before = _out.size();
    _out.resize(before + size);
    qsizetype produced = 0;
    for (qsizetype at = 0; at < size; at += MaxPiece) {
        int written = 0;
        const int piece = int(std::min(MaxPiece, size - at));
        if (EVP_CipherUpdate(_state->ctx.get(), bytes(_out) + before + produced, &written,
                             reinterpret_cast<const unsigned char *>(data) + at, piece)
            != 1)
            libraryFailure("encrypt");
        produced += written;
    }
    _out.resize(before + produced);
}

QByteArray Aes256GcmEncryptStream::finish()
{
    if (!_state->ctx)
        throw StateError(QStringLiteral("cipher stream already finished"));
    int written = 0;
    unsigned char tail[32];
    if (EVP_CipherFinal_ex(_state->ctx.get(), tail, &written) != 1 || written != 0)
        libraryFailure("encrypt final");
    QByteArray tag(TagSize, Qt::Uninitialized);
    if (EVP_CIPHER_CTX_ctrl(_state->ctx.get(), EVP_CTRL_AEAD_GET_TAG, TagSize, tag.data()) != 1)
        libraryFailure("get tag");
    // Dropping the context marks the stream as finished; a later add() or finish() throws
    // StateError.
    _state->ctx.reset();
    return tag;
}

struct Sha256Stream::State
{
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    ~State() { EVP_MD_CTX_free(ctx); }

    void restart()
    {
        // A failed EVP_MD_CTX_new also shows up here, as a null ctx.
        if (!ctx || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1)
            libraryFailure("digest init");
    }
};

Sha256Stream::Sha256Stream() : _state(std::make_unique<State>())
{
    _state->restart();
}

Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::add(const char *data, qsizetype size)
{
    if (size > 0 && EVP_DigestUpdate(_state->ctx, data, size_t(size)) != 1)
        libraryFailure("digest update");
}

QByteArray Sha256Stream::finish()
{
    QByteArray out(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(_state->ctx, bytes(out), &size) != 1)
        libraryFailure("digest final");
    out.resize(int(size));
    // A finalized context takes no more data until it is initialized again.
    _state->restart();
    return out;
}

} // namespace crypto
