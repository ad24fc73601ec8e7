// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/tls_identity.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace {

// Builds a two-certificate chain in memory and hands it to Qt. makeIdentity() generates a CA key
// and a self-signed CA, then a server key whose certificate that CA signs. The OpenSSL objects
// cross over to Qt as PEM text written to memory BIOs. Failures caught by check() surface as
// std::runtime_error, and testTlsIdentity() keeps the finished result for the life of the process.
template <typename T, void (*Free)(T *)>
struct Deleter
{
    void operator()(T *p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

void check(bool ok, const char *what)
{
    if (!ok)
        throw std::runtime_error(std::string("test TLS identity: ") + what);
}

KeyPtr newKey()
{
    KeyPtr key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key generation");
    return key;
}

void addExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    // X509_add_ext stores a copy (-1 appends it), so the extension made here still has to be
    // freed.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// Self-signed when issuer is null.
CertPtr newCertificate(EVP_PKEY *key, const char *commonName, long serial, X509 *issuer, EVP_PKEY *issuerKey)
{
    CertPtr cert(X509_new());
    check(cert != nullptr, "certificate");
    // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from one hour ago until 30 days ahead (60 * 60 * 24 * 30 = 2,592,000 seconds), both
    // relative to now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 30);
    X509_set_pubkey(cert.get(), key);
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName), -1,
                               -1, 0);
    // A self-signed certificate is its own signer, so its subject name and public key must be set
    // before the issuer name is copied and the "hash" identifier is computed.
    X509 *signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (issuer) {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        // A client that connects by address is matched against the IP entry; the common name does
        // not replace it.
        addExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        // Copied from the issuer's subject key identifier, which the CA branch below has added.
        addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    }
    // Signing comes last because the signature covers all fields above. X509_sign returns the
    // signature length, or 0 on failure.
    check(X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "signing");
    return cert;
}

QByteArray bioBytes(BIO *bio)
{
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // The pointer refers to memory owned by the BIO; QByteArray copies it, so the result outlives
    // the BIO.
    return QByteArray(data, int(size));
}

QSslCertificate toQt(X509 *cert)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_X509(bio.get(), cert) == 1, "certificate PEM");
    return QSslCertificate(bioBytes(bio.get()), QSsl::Pem);
}

QSslKey toQt(EVP_PKEY *key)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "key PEM");
    return QSslKey(bioBytes(bio.get()), QSsl::Ec, QSsl::Pem);
}

TlsIdentity makeIdentity()
{
    const KeyPtr caKey = newKey();
    const CertPtr ca = newCertificate(caKey.get(), "Varnel Test CA", 1, nullptr, nullptr);
    const KeyPtr serverKey = newKey();
    const CertPtr server = newCertificate(serverKey.get(), "127.0.0.1", 2, ca.get(), caKey.get());
    TlsIdentity identity{toQt(ca.get()), toQt(server.get()), toQt(serverKey.get())};
    // Qt reports unreadable PEM with null objects rather than exceptions, so the import is checked
    // here.
    check(!identity.ca.isNull() && !identity.certificate.isNull() && !identity.key.isNull(), "Qt import");
    return identity;
}

} // namespace

const TlsIdentity &testTlsIdentity()
{
    // Initialised once, even with concurrent first calls; if makeIdentity() throws, the next call
    // tries again.
    static const TlsIdentity identity = makeIdentity();
    return identity;
}
