// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/dtls_certificate.h"

#include "media/media_error.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <memory>

namespace media {

namespace {

// Makes a self-signed P-256 certificate for DTLS as PEM text, and computes the fingerprint of such
// a text. OpenSSL objects sit in Owned, which frees them on every exit, including the throw in
// fail.
template<typename T, void (*Free)(T *)>
using Owned = std::unique_ptr<T, std::integral_constant<decltype(Free), Free>>;

[[noreturn]] void fail()
{
    throw MediaError(QStringLiteral("certificate_failed"));
}

} // namespace

QByteArray newDtlsCertificatePem()
{
    // P-256: fast to make (an RSA key would take tens of milliseconds per call).
    Owned<EVP_PKEY, EVP_PKEY_free> key(EVP_EC_gen("P-256"));
    Owned<X509, X509_free> certificate(X509_new());
    if (!key || !certificate)
        fail();
    // The field counts from zero: 2 means X.509 version 3.
    X509_set_version(certificate.get(), 2);
    Owned<BIGNUM, BN_free> serial(BN_new());
    // At most 63 random bits: the serial stays positive and fits in 8 bytes.
    if (!serial || !BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY)
        || !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate.get())))
        fail();
    // Valid from a day ago, so a peer whose clock runs some hours behind still finds it in force.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -24 * 3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 30L * 24 * 3600);
    X509_NAME *name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("varnel"), -1, -1, 0);
    // Issuer equals subject, as self-signing needs. name points into the certificate and is not
    // freed separately.
    X509_set_issuer_name(certificate.get(), name);
    // Signing comes last because the signature covers every field set above.
    if (!X509_set_pubkey(certificate.get(), key.get()) || !X509_sign(certificate.get(), key.get(), EVP_sha256()))
        fail();

    Owned<BIO, BIO_free_all> out(BIO_new(BIO_s_mem()));
    if (!out || !PEM_write_bio_X509(out.get(), certificate.get())
        || !PEM_write_bio_PrivateKey(out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr))
        fail();
    char *data = nullptr;
    const long size = BIO_get_mem_data(out.get(), &data);
    // data points into the BIO's own memory, so the bytes are copied before out is freed.
    return QByteArray(data, int(size));
}

QString certificateFingerprint(const QString &pem)
{
    const QByteArray text = pem.toUtf8();
    Owned<BIO, BIO_free_all> in(BIO_new_mem_buf(text.constData(), int(text.size())));
    Owned<X509, X509_free> certificate(in ? PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr) : nullptr);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!certificate || !X509_digest(certificate.get(), EVP_sha256(), digest, &length))
        return {};
    // SHA-256 gives 32 bytes, so the text has 64 hex digits and 31 colons, 95 characters.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex(':').toUpper());
}

} // namespace media
