// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/signal_crypto_provider.h"

#include "crypto/signal_error.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <climits>
#include <new>
#include <vector>

namespace {

// Supplies the Signal library's crypto callbacks from OpenSSL: random bytes, HMAC-SHA256, SHA-512
// and AES. The HMAC and SHA-512 callbacks keep an OpenSSL context behind the library's opaque
// pointer: init creates it, update and final work on it, cleanup frees it. AES keeps nothing
// between calls. Results leave as new signal buffers and failures as status codes, because the
// caller is C code. A new Signal context gets the whole callback table before it is handed out.
constexpr int kFailed = SG_ERR_UNKNOWN;

int randomBytes(uint8_t *data, size_t len, void *)
{
    // RAND_bytes takes an int count; feed it in slices.
    while (len > 0) {
        // With a 64-bit size_t, a request for INT_MAX + 5 bytes takes two rounds, INT_MAX and then
        // 5. A zero length succeeds without a round.
        const int slice = len > size_t(INT_MAX) ? INT_MAX : int(len);
        if (RAND_bytes(data, slice) != 1)
            return kFailed;
        data += slice;
        len -= size_t(slice);
    }
    return SG_SUCCESS;
}

EVP_MAC *hmacAlgorithm()
{
    // Fetched on first use and kept for the life of the process, which spares each HMAC the
    // algorithm lookup. A failed fetch is kept too, and every later hmacInit then returns kFailed.
    static EVP_MAC *mac = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr);
    return mac;
}

int hmacInit(void **context, const uint8_t *key, size_t keyLen, void *)
{
    *context = nullptr;
    EVP_MAC *mac = hmacAlgorithm();
    if (!mac)
        return kFailed;
    EVP_MAC_CTX *ctx = EVP_MAC_CTX_new(mac);
    if (!ctx)
        return SG_ERR_NOMEM;
    // A writable array because the parameter constructor takes a non-const pointer; the size 0
    // below makes it measure the string itself.
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    // A null key would mean "keep the previous key"; an empty key must still be set.
    static const uint8_t empty = 0;
    if (EVP_MAC_init(ctx, key ? key : &empty, keyLen, params) != 1) {
        // The caller's pointer is still null here, so nothing else could free this context.
        EVP_MAC_CTX_free(ctx);
        return kFailed;
    }
    *context = ctx;
    return SG_SUCCESS;
}

int hmacUpdate(void *context, const uint8_t *data, size_t len, void *)
{
    return EVP_MAC_update(static_cast<EVP_MAC_CTX *>(context), data, len) == 1 ? SG_SUCCESS : kFailed;
}

int hmacFinal(void *context, signal_buffer **output, void *)
{
    uint8_t mac[EVP_MAX_MD_SIZE];
    size_t len = 0;
    if (EVP_MAC_final(static_cast<EVP_MAC_CTX *>(context), mac, &len, sizeof mac) != 1)
        return kFailed;
    *output = signal_buffer_create(mac, len);
    // The buffer has its own copy. The MAC can serve as key material, so the stack copy is wiped
    // even when the buffer could not be allocated.
    OPENSSL_cleanse(mac, sizeof mac);
    return *output ? SG_SUCCESS : SG_ERR_NOMEM;
}

void hmacCleanup(void *context, void *)
{
    EVP_MAC_CTX_free(static_cast<EVP_MAC_CTX *>(context));
}

int sha512Init(void **context, void *)
{
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    if (!ctx)
        return SG_ERR_NOMEM;
    if (EVP_DigestInit_ex(ctx, EVP_sha512(), nullptr) != 1) {
        EVP_MD_CTX_free(ctx);
        return kFailed;
    }
    *context = ctx;
    return SG_SUCCESS;
}

int sha512Update(void *context, const uint8_t *data, size_t len, void *)
{
    return EVP_DigestUpdate(static_cast<EVP_MD_CTX *>(context), data, len) == 1 ? SG_SUCCESS : kFailed;
}

int sha512Final(void *context, signal_buffer **output, void *)
{
    auto *ctx = static_cast<EVP_MD_CTX *>(context);
    uint8_t md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx, md, &len) != 1)
        return kFailed;
    // The fingerprint runs thousands of rounds on one context: leave it ready for the next.
    if (EVP_DigestInit_ex(ctx, EVP_sha512(), nullptr) != 1)
        return kFailed;
    *output = signal_buffer_create(md, len);
    return *output ? SG_SUCCESS : SG_ERR_NOMEM;
}

void sha512Cleanup(void *context, void *)
{
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX *>(context));
}

// Picks the cipher by mode and key length: 32 bytes in CBC mode give AES-256-CBC. Null for any
// other mode or length, which aes reports as SG_ERR_INVAL.
const EVP_CIPHER *aesCipher(int mode, size_t keyLen)
{
    switch (mode) {
    case SG_CIPHER_AES_CBC_PKCS5:
        return keyLen == 16 ? EVP_aes_128_cbc() : keyLen == 24 ? EVP_aes_192_cbc()
                                               : keyLen == 32 ? EVP_aes_256_cbc() : nullptr;
    case SG_CIPHER_AES_CTR_NOPADDING:
        return keyLen == 16 ? EVP_aes_128_ctr() : keyLen == 24 ? EVP_aes_192_ctr()
                                               : keyLen == 32 ? EVP_aes_256_ctr() : nullptr;
    default:
        return nullptr;
    }
}

int aes(bool encrypt, signal_buffer **output, int mode, const uint8_t *key, size_t keyLen,
        const uint8_t *iv, size_t ivLen, const uint8_t *input, size_t inputLen)
{
    *output = nullptr;
    const EVP_CIPHER *cipher = aesCipher(mode, keyLen);
    // Both modes take a 16-byte IV. The length limit keeps the cast to int and the sum written +
    // tail within int range, since padding adds at most 16 bytes.
    if (!cipher || ivLen != 16 || inputLen > size_t(INT_MAX) - 32)
        return SG_ERR_INVAL;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return SG_ERR_NOMEM;
    std::vector<uint8_t> out;
    int result = kFailed;
    try {
        // Room for one extra block: CBC padding adds 1 to 16 bytes when encrypting, so 16 bytes of
        // input become 32, and so do 20. CTR output is as long as its input. A failed resize
        // throws, and the catch below keeps that from reaching the C caller.
        out.resize(inputLen + 16);
        int written = 0;
        int tail = 0;
        if (EVP_CipherInit_ex(ctx, cipher, nullptr, key, iv, encrypt ? 1 : 0) == 1
            && EVP_CipherUpdate(ctx, out.data(), &written, input, int(inputLen)) == 1
            && EVP_CipherFinal_ex(ctx, out.data() + written, &tail) == 1) {
            *output = signal_buffer_create(out.data(), size_t(written + tail));
            result = *output ? SG_SUCCESS : SG_ERR_NOMEM;
        }
    } catch (const std::bad_alloc &) {
        result = SG_ERR_NOMEM;
    }
    // Reached on success and failure alike: after a decryption this buffer holds plaintext, even
    // if the final padding check failed.
    OPENSSL_cleanse(out.data(), out.size());
    EVP_CIPHER_CTX_free(ctx);
    return result;
}

int aesEncrypt(signal_buffer **output, int mode, const uint8_t *key, size_t keyLen, const uint8_t *iv,
               size_t ivLen, const uint8_t *plaintext, size_t plaintextLen, void *)
{
    return aes(true, output, mode, key, keyLen, iv, ivLen, plaintext, plaintextLen);
}

int aesDecrypt(signal_buffer **output, int mode, const uint8_t *key, size_t keyLen, const uint8_t *iv,
               size_t ivLen, const uint8_t *ciphertext, size_t ciphertextLen, void *)
{
    return aes(false, output, mode, key, keyLen, iv, ivLen, ciphertext, ciphertextLen);
}

} // namespace

const signal_crypto_provider &signalCryptoProvider()
{
    // The initialisers are positional, so their order must match the library's struct. The last
    // one is the user data passed to each callback, null because they all ignore it.
    static const signal_crypto_provider provider = {
        randomBytes,
        hmacInit, hmacUpdate, hmacFinal, hmacCleanup,
        sha512Init, sha512Update, sha512Final, sha512Cleanup,
        aesEncrypt, aesDecrypt,
        nullptr,
    };
    return provider;
}

SignalContextPtr newSignalContext()
{
    signal_context *raw = nullptr;
    signalCheck(signal_context_create(&raw, nullptr));
    // Owned before the next check, so a throw there still releases the context.
    SignalContextPtr context(raw);
    signalCheck(signal_context_set_crypto_provider(context.get(), &signalCryptoProvider()));
    return context;
}
