// SPDX-License-Identifier: GPL-3.0-or-later
// Linked into the harness executables in place of OpenSSL's PBKDF2: the real derivation runs
// once per password, salt and round count, and later calls get its result again. A backup's
// 200,000 rounds take seconds under AddressSanitizer (OpenSSL allocates on every round), which
// would leave the fuzzer a handful of inputs a minute, all spent on the same key.
#include <openssl/evp.h>

#include <dlfcn.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

namespace {

using Derive = int (*)(const char *, int, const unsigned char *, int, int, const EVP_MD *, int, unsigned char *);

Derive realDerive()
{
    static const auto real = reinterpret_cast<Derive>(dlsym(RTLD_NEXT, "PKCS5_PBKDF2_HMAC"));
    return real;
}

} // namespace

extern "C" int PKCS5_PBKDF2_HMAC(const char *pass, int passlen, const unsigned char *salt, int saltlen, int iter,
                                 const EVP_MD *digest, int keylen, unsigned char *out)
{
    using Key = std::tuple<std::string, std::string, int, const EVP_MD *, int>;
    static std::mutex lock;
    static std::map<Key, std::string> derived;
    Key key{std::string(pass, size_t(passlen > 0 ? passlen : 0)),
            std::string(reinterpret_cast<const char *>(salt), size_t(saltlen > 0 ? saltlen : 0)), iter, digest, keylen};
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (const auto found = derived.find(key); found != derived.end()) {
            std::memcpy(out, found->second.data(), found->second.size());
            return 1;
        }
    }
    const int ok = realDerive()(pass, passlen, salt, saltlen, iter, digest, keylen, out);
    if (ok == 1 && keylen > 0) {
        const std::lock_guard<std::mutex> guard(lock);
        // A few keys are used over and over; a fuzzer's every new salt need not be kept.
        if (derived.size() >= 64)
            derived.clear();
        derived.emplace(std::move(key), std::string(reinterpret_cast<const char *>(out), size_t(keylen)));
    }
    return ok;
}
