// SPDX-License-Identifier: GPL-3.0-or-later
#include "sqlcipher_provider.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <sqlite3.h>

#include <atomic>
#include <cstddef>

// The provider table of the SQLCipher 4.14.0 amalgamation pinned in cmake/FetchSqlcipher.cmake.
// sqlite3.c keeps it to itself, so it is repeated here: the same members in the same order.
// A new pin means comparing this with the struct in the new sqlite3.c.
struct sqlcipher_provider {
    int (*init)();
    void (*shutdown)();
    const char *(*get_provider_name)(void *ctx);
    int (*add_random)(void *ctx, const void *buffer, int length);
    int (*random)(void *ctx, void *buffer, int length);
    int (*hmac)(void *ctx, int algorithm, const unsigned char *hmac_key, int key_sz, const unsigned char *in,
                int in_sz, const unsigned char *in2, int in2_sz, unsigned char *out);
    int (*kdf)(void *ctx, int algorithm, const unsigned char *pass, int pass_sz, const unsigned char *salt,
               int salt_sz, int workfactor, int key_sz, unsigned char *key);
    int (*cipher)(void *ctx, int mode, const unsigned char *key, int key_sz, const unsigned char *iv,
                  const unsigned char *in, int in_sz, unsigned char *out);
    const char *(*get_cipher)(void *ctx);
    int (*get_key_sz)(void *ctx);
    int (*get_iv_sz)(void *ctx);
    int (*get_block_sz)(void *ctx);
    int (*get_hmac_sz)(void *ctx, int algorithm);
    int (*ctx_init)(void **ctx);
    int (*ctx_free)(void **ctx);
    int (*fips_status)(void *ctx);
    const char *(*get_provider_version)(void *ctx);
    sqlcipher_provider *next;
};
// Seventeen entry points and the list link, nothing in between.
static_assert(sizeof(sqlcipher_provider) == 18 * sizeof(void *));
static_assert(offsetof(sqlcipher_provider, next) == 17 * sizeof(void *));

namespace {

// SQLCipher's numbers: SQLCIPHER_DECRYPT/ENCRYPT, and HMAC_SHA1, HMAC_SHA256, HMAC_SHA512 as 0, 1, 2.
constexpr int kDecrypt = 0;
constexpr int kEncrypt = 1;
constexpr int kDigests = 3;

constexpr int kKeySize = 32;
constexpr int kIvSize = 16;
constexpr int kBlockSize = 16;
constexpr int kMacSizes[kDigests] = {20, 32, 64};
constexpr const char *kDigestNames[kDigests] = {"SHA1", "SHA2-256", "SHA2-512"};

// Keys a context after each call, so that no database key stays behind in thread memory.
constexpr unsigned char kBlank[kKeySize] = {};

// Set from OpenSSL's own cleanup at exit: from then on nothing of OpenSSL may be touched.
std::atomic<bool> g_openSslGone{false};

// Fetched once: a fetch per page takes the method store's lock and bumps shared reference counts,
// and with several connections reading at once their threads then wait on each other.
struct Algorithms {
    EVP_MAC *hmac = nullptr;
    EVP_CIPHER *aes = nullptr;
    EVP_MD *digests[kDigests] = {};
    bool ok = false;
};

void onOpenSslCleanup();

Algorithms fetchAlgorithms()
{
    Algorithms a;
    a.hmac = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr);
    a.aes = EVP_CIPHER_fetch(nullptr, SN_aes_256_cbc, nullptr);
    bool ok = a.hmac && a.aes && EVP_CIPHER_get_key_length(a.aes) == kKeySize
              && EVP_CIPHER_get_iv_length(a.aes) == kIvSize && EVP_CIPHER_get_block_size(a.aes) == kBlockSize;
    for (int i = 0; i < kDigests; ++i) {
        a.digests[i] = EVP_MD_fetch(nullptr, kDigestNames[i], nullptr);
        ok = ok && a.digests[i] && EVP_MD_get_size(a.digests[i]) == kMacSizes[i];
    }
    a.ok = ok && OPENSSL_atexit(onOpenSslCleanup) == 1;
    if (!a.ok)
        ERR_clear_error();
    return a;
}

Algorithms &algorithms()
{
    static Algorithms a = fetchAlgorithms();
    return a;
}

void onOpenSslCleanup()
{
    g_openSslGone.store(true);
    Algorithms &a = algorithms();
    EVP_MAC_free(a.hmac);
    EVP_CIPHER_free(a.aes);
    for (EVP_MD *md : a.digests)
        EVP_MD_free(md);
}

bool usable()
{
    return !g_openSslGone.load(std::memory_order_relaxed);
}

// OpenSSL's error queue is per thread and shared with everything else on it: leave nothing there.
int failed()
{
    ERR_clear_error();
    return SQLITE_ERROR;
}

// One thread's contexts: set up once, keyed anew on every call and blanked after it.
class ThreadContexts
{
public:
    ThreadContexts() = default;
    ThreadContexts(const ThreadContexts &) = delete;
    ThreadContexts &operator=(const ThreadContexts &) = delete;
    ~ThreadContexts()
    {
        if (!usable())
            return;
        EVP_CIPHER_CTX_free(_cipher);
        for (EVP_MAC_CTX *mac : _macs)
            EVP_MAC_CTX_free(mac);
    }

    EVP_CIPHER_CTX *cipher()
    {
        if (!_cipher && algorithms().ok) {
            EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
            if (ctx && EVP_CipherInit_ex2(ctx, algorithms().aes, nullptr, nullptr, 1, nullptr) == 1
                && EVP_CIPHER_CTX_set_padding(ctx, 0) == 1)
                _cipher = ctx;
            else
                EVP_CIPHER_CTX_free(ctx);
        }
        return _cipher;
    }
    void dropCipher()
    {
        EVP_CIPHER_CTX_free(_cipher);
        _cipher = nullptr;
    }

    EVP_MAC_CTX *mac(int algorithm)
    {
        EVP_MAC_CTX *&slot = _macs[algorithm];
        if (!slot && algorithms().ok) {
            EVP_MAC_CTX *ctx = EVP_MAC_CTX_new(algorithms().hmac);
            // The digest is set once here; every call after only brings its key.
            const OSSL_PARAM params[] = {
                OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char *>(kDigestNames[algorithm]), 0),
                OSSL_PARAM_construct_end()};
            if (ctx && EVP_MAC_CTX_set_params(ctx, params) == 1)
                slot = ctx;
            else
                EVP_MAC_CTX_free(ctx);
        }
        return slot;
    }
    void dropMac(int algorithm)
    {
        EVP_MAC_CTX_free(_macs[algorithm]);
        _macs[algorithm] = nullptr;
    }

private:
    EVP_CIPHER_CTX *_cipher = nullptr;
    EVP_MAC_CTX *_macs[kDigests] = {};
};

thread_local ThreadContexts t_contexts;

const char *providerName(void *)
{
    return kSqlcipherProviderName;
}

const char *providerVersion(void *)
{
    return OpenSSL_version(OPENSSL_VERSION);
}

int addRandom(void *, const void *buffer, int length)
{
    if (length < 0 || (!buffer && length > 0) || !usable())
        return SQLITE_ERROR;
    if (length > 0)
        RAND_add(buffer, length, 0);
    return SQLITE_OK;
}

// OpenSSL 3's generators are thread-safe on their own: no lock of SQLCipher's around them.
int randomBytes(void *, void *buffer, int length)
{
    if (length < 0 || (!buffer && length > 0) || !usable())
        return SQLITE_ERROR;
    if (length == 0)
        return SQLITE_OK;
    return RAND_bytes(static_cast<unsigned char *>(buffer), length) == 1 ? SQLITE_OK : failed();
}

int hmac(void *, int algorithm, const unsigned char *key, int keySize, const unsigned char *in, int inSize,
         const unsigned char *in2, int in2Size, unsigned char *out)
{
    // A null key would make the context keep the one of its previous call.
    if (algorithm < 0 || algorithm >= kDigests || !key || keySize < 0 || !in || inSize < 0 || (in2 && in2Size < 0)
        || !out || !usable())
        return SQLITE_ERROR;
    EVP_MAC_CTX *ctx = t_contexts.mac(algorithm);
    if (!ctx)
        return failed();
    const size_t size = size_t(kMacSizes[algorithm]);
    size_t written = 0;
    const bool ok = EVP_MAC_init(ctx, key, size_t(keySize), nullptr) == 1
                    && EVP_MAC_update(ctx, in, size_t(inSize)) == 1
                    && (!in2 || EVP_MAC_update(ctx, in2, size_t(in2Size)) == 1)
                    && EVP_MAC_final(ctx, out, &written, size) == 1 && written == size;
    // Freeing a context that cannot be blanked clears it too.
    if (EVP_MAC_init(ctx, kBlank, sizeof kBlank, nullptr) != 1)
        t_contexts.dropMac(algorithm);
    return ok ? SQLITE_OK : failed();
}

int kdf(void *, int algorithm, const unsigned char *pass, int passSize, const unsigned char *salt, int saltSize,
        int iterations, int keySize, unsigned char *key)
{
    if (algorithm < 0 || algorithm >= kDigests || passSize < 0 || (!pass && passSize > 0) || !salt || saltSize < 0
        || iterations < 1 || !key || keySize < 1 || !usable())
        return SQLITE_ERROR;
    const Algorithms &a = algorithms();
    if (!a.ok)
        return SQLITE_ERROR;
    return PKCS5_PBKDF2_HMAC(reinterpret_cast<const char *>(pass), passSize, salt, saltSize, iterations,
                             a.digests[algorithm], keySize, key) == 1
               ? SQLITE_OK
               : failed();
}

int cipher(void *, int mode, const unsigned char *key, int keySize, const unsigned char *iv,
           const unsigned char *in, int inSize, unsigned char *out)
{
    // A null key or iv would make the context keep the one of its previous call.
    if ((mode != kEncrypt && mode != kDecrypt) || !key || keySize != kKeySize || !iv || !in || inSize < 0 || !out
        || !usable())
        return SQLITE_ERROR;
    EVP_CIPHER_CTX *ctx = t_contexts.cipher();
    if (!ctx)
        return failed();
    int head = 0;
    int tail = 0;
    // The context keeps its cipher and its padding switched off; only key, iv and direction change.
    const bool ok = EVP_CipherInit_ex2(ctx, nullptr, key, iv, mode == kEncrypt ? 1 : 0, nullptr) == 1
                    && EVP_CipherUpdate(ctx, out, &head, in, inSize) == 1
                    && EVP_CipherFinal_ex(ctx, out + head, &tail) == 1 && head + tail == inSize;
    if (EVP_CipherInit_ex2(ctx, nullptr, kBlank, kBlank, 1, nullptr) != 1)
        t_contexts.dropCipher();
    return ok ? SQLITE_OK : failed();
}

const char *cipherName(void *)
{
    return SN_aes_256_cbc;
}

int cipherKeySize(void *)
{
    return kKeySize;
}

int cipherIvSize(void *)
{
    return kIvSize;
}

int cipherBlockSize(void *)
{
    return kBlockSize;
}

int hmacSize(void *, int algorithm)
{
    return algorithm >= 0 && algorithm < kDigests ? kMacSizes[algorithm] : 0;
}

// Fails the key (and sqlite3_initialize) up front when OpenSSL lacks an algorithm, not at the first page.
int contextInit(void **)
{
    return usable() && algorithms().ok ? SQLITE_OK : SQLITE_ERROR;
}

int contextFree(void **)
{
    return SQLITE_OK;
}

int fipsStatus(void *)
{
    return 0;
}

} // namespace

extern "C" int varnel_sqlcipher_setup(sqlcipher_provider *p)
{
    *p = {
        .init = nullptr,
        .shutdown = nullptr,
        .get_provider_name = providerName,
        .add_random = addRandom,
        .random = randomBytes,
        .hmac = hmac,
        .kdf = kdf,
        .cipher = cipher,
        .get_cipher = cipherName,
        .get_key_sz = cipherKeySize,
        .get_iv_sz = cipherIvSize,
        .get_block_sz = cipherBlockSize,
        .get_hmac_sz = hmacSize,
        .ctx_init = contextInit,
        .ctx_free = contextFree,
        .fips_status = fipsStatus,
        .get_provider_version = providerVersion,
        .next = nullptr,
    };
    return SQLITE_OK;
}
