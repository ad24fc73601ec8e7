// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/file_cipher.h"

#include "core/crypto.h"
#include "core/errors.h"
#include "core/text.h"
#include "core/worker.h"

#include <QFile>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <filesystem>
#include <memory>
#include <system_error>

namespace {

constexpr qint64 sealedChunkSize = FileCipher::chunkSize + FileCipher::tagSize;
const QString chunkedPrefix = QStringLiteral("v2:");

std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(path.toStdU16String());
}

void openForReading(QFile &file)
{
    // Read a chunk at a time straight into the caller's buffer.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw FileError(QStringLiteral("cannot open ") + file.fileName());
}

// Reads into buffer until it holds size bytes, or fewer only at the end of the file; returns
// how many it holds.
qint64 readUpTo(QFile &file, char *buffer, qint64 size)
{
    qint64 total = 0;
    while (total < size) {
        const qint64 got = file.read(buffer + total, size - total);
        if (got < 0)
            throw FileError(QStringLiteral("cannot read ") + file.fileName());
        if (got == 0)
            break;
        total += got;
    }
    return total;
}

// ChaCha20-Poly1305 over one chunk at a time, in place, with one context and one key for the
// whole file: a context set up per chunk and fresh buffers for every chunk cost more than the
// cipher itself (each fresh megabyte is a new mapping whose pages fault in on first touch).
class ChunkCipher
{
public:
    ChunkCipher(const QByteArray &key, bool encrypt) : _ctx(EVP_CIPHER_CTX_new()), _encrypt(encrypt ? 1 : 0)
    {
        if (!_ctx || key.size() != 32
            || EVP_CipherInit_ex(_ctx.get(), EVP_chacha20_poly1305(), nullptr,
                                 reinterpret_cast<const unsigned char *>(key.constData()), nullptr, _encrypt)
                   != 1)
            throw StateError(QStringLiteral("openssl: cipher init"));
    }

    // Encrypts data[0, size) in place and writes the tag at data + size.
    void seal(const QByteArray &nonce, bool last, char *data, qint64 size)
    {
        _start(nonce, last);
        _run(data, size);
        int written = 0;
        unsigned char tail[32];
        if (EVP_CipherFinal_ex(_ctx.get(), tail, &written) != 1 || written != 0
            || EVP_CIPHER_CTX_ctrl(_ctx.get(), EVP_CTRL_AEAD_GET_TAG, int(FileCipher::tagSize), data + size) != 1)
            throw StateError(QStringLiteral("openssl: encrypt final"));
    }

    // Decrypts data[0, size) in place against the tag at data + size; false when it does not
    // authenticate (the bytes are then wiped).
    bool open(const QByteArray &nonce, bool last, char *data, qint64 size)
    {
        _start(nonce, last);
        _run(data, size);
        if (EVP_CIPHER_CTX_ctrl(_ctx.get(), EVP_CTRL_AEAD_SET_TAG, int(FileCipher::tagSize), data + size) != 1)
            throw StateError(QStringLiteral("openssl: set tag"));
        int written = 0;
        unsigned char tail[32];
        if (EVP_CipherFinal_ex(_ctx.get(), tail, &written) != 1) {
            OPENSSL_cleanse(data, size_t(size));
            return false;
        }
        return true;
    }

private:
    // The new nonce with the key kept, then the one byte of associated data.
    void _start(const QByteArray &nonce, bool last)
    {
        const unsigned char aad = last ? 1 : 0;
        int written = 0;
        if (EVP_CipherInit_ex(_ctx.get(), nullptr, nullptr, nullptr,
                              reinterpret_cast<const unsigned char *>(nonce.constData()), _encrypt)
                != 1
            || EVP_CipherUpdate(_ctx.get(), nullptr, &written, &aad, 1) != 1)
            throw StateError(QStringLiteral("openssl: cipher init"));
    }

    void _run(char *data, qint64 size)
    {
        auto *bytes = reinterpret_cast<unsigned char *>(data);
        int written = 0;
        if (size > 0 && (EVP_CipherUpdate(_ctx.get(), bytes, &written, bytes, int(size)) != 1 || written != size))
            throw StateError(QStringLiteral("openssl: cipher"));
    }

    struct Free
    {
        void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
    };
    std::unique_ptr<EVP_CIPHER_CTX, Free> _ctx;
    int _encrypt;
};

// Output goes to "<destination>.part" and takes the destination's name only when the whole
// file was written, so a failure never leaves a partial file under the real name.
class PartFile
{
public:
    explicit PartFile(QString destination)
        : _destination(std::move(destination)), _file(_destination + QStringLiteral(".part"))
    {
        // Whole chunks are written at once: nothing to gain from the file's own buffer.
        if (!_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            throw FileError(QStringLiteral("cannot create ") + _file.fileName());
    }
    ~PartFile()
    {
        if (_committed)
            return;
        _file.close();
        std::error_code ignored;
        std::filesystem::remove(fsPath(_file.fileName()), ignored);
    }
    PartFile(const PartFile &) = delete;
    PartFile &operator=(const PartFile &) = delete;

    void write(const char *bytes, qint64 size)
    {
        if (_file.write(bytes, size) != size)
            throw FileError(QStringLiteral("cannot write ") + _file.fileName());
    }
    void commit()
    {
        if (!_file.flush())
            throw FileError(QStringLiteral("cannot write ") + _file.fileName());
        _file.close();
        std::error_code error;
        // Replaces an existing destination, unlike QFile::rename.
        std::filesystem::rename(fsPath(_file.fileName()), fsPath(_destination), error);
        if (error)
            throw FileError(QStringLiteral("cannot rename to ") + _destination);
        _committed = true;
    }

private:
    QString _destination;
    QFile _file;
    bool _committed = false;
};

} // namespace

QCoro::Task<std::pair<QString, QString>> FileCipher::encryptFile(QString source, QString destination)
{
    const QByteArray key = crypto::randomBytes(32);
    const QByteArray prefix = crypto::randomBytes(8);
    co_await worker::run(&FileCipher::_encrypt, source, destination, key, prefix);
    co_return std::pair{text::toBase64(key), chunkedPrefix + text::toBase64(prefix)};
}

QCoro::Task<void> FileCipher::decryptFile(QString source, QString destination, QString keyField,
                                          QString nonceField)
{
    if (!isChunked(nonceField))
        throw FormatError(QStringLiteral("not a chunked attachment"));
    const std::optional<QByteArray> key = text::fromBase64Strict(keyField);
    const std::optional<QByteArray> prefix = text::fromBase64Strict(nonceField.mid(chunkedPrefix.size()));
    if (!key || !prefix || key->size() != 32 || prefix->size() != 8)
        throw FormatError(QStringLiteral("bad key or nonce"));
    co_await worker::run(&FileCipher::_decrypt, source, destination, *key, *prefix);
}

bool FileCipher::isChunked(const QString &nonceField)
{
    return nonceField.startsWith(chunkedPrefix);
}

void FileCipher::_encrypt(const QString &source, const QString &destination, const QByteArray &key,
                          const QByteArray &prefix)
{
    QFile input(source);
    openForReading(input);
    const qint64 length = input.size();
    const qint64 chunks = length == 0 ? 1 : (length + chunkSize - 1) / chunkSize;
    if (chunks > qint64(UINT32_MAX) + 1)
        throw FileError(QStringLiteral("file too large: ") + source);
    PartFile output(destination);
    ChunkCipher cipher(key, true);
    // One buffer for every chunk, sealed in place with its tag behind it.
    QByteArray buffer(sealedChunkSize, Qt::Uninitialized);
    for (qint64 k = 0; k < chunks; ++k) {
        const bool last = k == chunks - 1;
        const qint64 expected = last ? length - k * chunkSize : chunkSize;
        if (readUpTo(input, buffer.data(), expected) != expected)
            throw FileError(QStringLiteral("file changed while reading: ") + source);
        cipher.seal(_nonce(prefix, uint32_t(k)), last, buffer.data(), expected);
        output.write(buffer.constData(), expected + tagSize);
    }
    output.commit();
}

void FileCipher::_decrypt(const QString &source, const QString &destination, const QByteArray &key,
                          const QByteArray &prefix)
{
    QFile input(source);
    openForReading(input);
    PartFile output(destination);
    const qint64 length = input.size();
    if (length < tagSize)
        throw FormatError(QStringLiteral("short"));
    const qint64 chunks = (length + sealedChunkSize - 1) / sealedChunkSize;
    if (chunks > qint64(UINT32_MAX) + 1)
        throw FormatError(QStringLiteral("bad chunk"));
    ChunkCipher cipher(key, false);
    QByteArray buffer(sealedChunkSize, Qt::Uninitialized);
    for (qint64 k = 0; k < chunks; ++k) {
        const bool last = k == chunks - 1;
        const qint64 got = readUpTo(input, buffer.data(), sealedChunkSize);
        if (got < tagSize)
            throw FormatError(QStringLiteral("short chunk"));
        if (!last && got != sealedChunkSize)
            throw FormatError(QStringLiteral("bad chunk"));
        const qint64 cipherSize = got - tagSize;
        if (!cipher.open(_nonce(prefix, uint32_t(k)), last, buffer.data(), cipherSize))
            throw DecryptionException(QStringLiteral("authentication_failed"));
        output.write(buffer.constData(), cipherSize);
    }
    input.close();
    output.commit();
}

QByteArray FileCipher::_nonce(const QByteArray &prefix, uint32_t index)
{
    QByteArray nonce = prefix;
    nonce.append(char(index >> 24));
    nonce.append(char(index >> 16));
    nonce.append(char(index >> 8));
    nonce.append(char(index));
    return nonce;
}
