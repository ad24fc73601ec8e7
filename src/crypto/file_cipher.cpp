// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/file_cipher.h"

#include "core/crypto.h"
#include "core/errors.h"
#include "core/text.h"
#include "core/worker.h"

#include <QFile>

#include <filesystem>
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
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("cannot open ") + file.fileName());
}

// Reads exactly size bytes, or fewer only at the end of the file.
QByteArray readUpTo(QFile &file, qint64 size)
{
    QByteArray buffer(size, Qt::Uninitialized);
    qint64 total = 0;
    while (total < size) {
        const qint64 got = file.read(buffer.data() + total, size - total);
        if (got < 0)
            throw FileError(QStringLiteral("cannot read ") + file.fileName());
        if (got == 0)
            break;
        total += got;
    }
    buffer.truncate(total);
    return buffer;
}

// Output goes to "<destination>.part" and takes the destination's name only when the whole
// file was written, so a failure never leaves a partial file under the real name.
class PartFile
{
public:
    explicit PartFile(QString destination)
        : _destination(std::move(destination)), _file(_destination + QStringLiteral(".part"))
    {
        if (!_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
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

    void write(const QByteArray &bytes)
    {
        if (_file.write(bytes) != bytes.size())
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
    for (qint64 k = 0; k < chunks; ++k) {
        const bool last = k == chunks - 1;
        const qint64 expected = last ? length - k * chunkSize : chunkSize;
        const QByteArray plain = readUpTo(input, expected);
        if (plain.size() != expected)
            throw FileError(QStringLiteral("file changed while reading: ") + source);
        const crypto::Sealed sealed = crypto::chacha20Poly1305Encrypt(
            key, _nonce(prefix, uint32_t(k)), plain, QByteArray(1, last ? '\x01' : '\x00'));
        output.write(sealed.ciphertext);
        output.write(sealed.tag);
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
    for (qint64 k = 0; k < chunks; ++k) {
        const bool last = k == chunks - 1;
        const QByteArray chunk = readUpTo(input, sealedChunkSize);
        if (chunk.size() < tagSize)
            throw FormatError(QStringLiteral("short chunk"));
        if (!last && chunk.size() != sealedChunkSize)
            throw FormatError(QStringLiteral("bad chunk"));
        const qsizetype cipherSize = chunk.size() - tagSize;
        const std::optional<QByteArray> plain = crypto::chacha20Poly1305Decrypt(
            key, _nonce(prefix, uint32_t(k)), chunk.left(cipherSize), chunk.mid(cipherSize),
            QByteArray(1, last ? '\x01' : '\x00'));
        if (!plain)
            throw DecryptionException(QStringLiteral("authentication_failed"));
        output.write(*plain);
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
