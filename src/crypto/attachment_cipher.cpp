// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/attachment_cipher.h"

#include "core/crypto.h"
#include "core/errors.h"
#include "core/text.h"
#include "core/worker.h"

#include <QFile>
#include <QSaveFile>

#include <utility>

namespace {

// Decrypts attachments held in memory or in a file. The calling side decodes and checks the key
// and nonce fields, then a worker thread runs the cipher and any file work. The file form reads
// the whole source, passes it through the same decryption as the in-memory form, and writes only
// what came out of it.
constexpr qsizetype tagSize = 16;

struct KeyAndNonce
{
    QByteArray key;
    QByteArray nonce;
};

// The fields come from a peer: check them before they reach the cipher.
KeyAndNonce decodeFields(const QString &keyField, const QString &nonceField)
{
    const std::optional<QByteArray> key = text::fromBase64Strict(keyField);
    const std::optional<QByteArray> nonce = text::fromBase64Strict(nonceField);
    if (!key || !nonce || key->size() != 32 || nonce->size() != 12)
        throw DecryptionException(QStringLiteral("bad key or nonce"));
    return {*key, *nonce};
}

QByteArray readWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("cannot open ") + path);
    QByteArray bytes = file.readAll();
    // readAll() returns what it got before an error, so without this check a partly read file
    // would pass for a whole one.
    if (file.error() != QFileDevice::NoError)
        throw FileError(QStringLiteral("cannot read ") + path);
    return bytes;
}

void writeWhole(const QString &path, const QByteArray &bytes)
{
    // QSaveFile writes to a temporary file and replaces the destination in commit(); on a failure
    // before that, an existing destination keeps its content.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw FileError(QStringLiteral("write failed: ") + path);
}

} // namespace

QCoro::Task<QByteArray> AttachmentCipher::decrypt(QByteArray bytes, QString keyField, QString nonceField)
{
    // Checked before the fields are decoded, so short input never costs a trip to the worker.
    if (bytes.size() < tagSize)
        throw DecryptionException(QStringLiteral("short"));
    KeyAndNonce fields = decodeFields(keyField, nonceField);
    co_return co_await worker::run(&AttachmentCipher::_decrypt, std::move(bytes), std::move(fields.key),
                                   std::move(fields.nonce));
}

QCoro::Task<void> AttachmentCipher::decryptFile(QString source, QString destination, QString keyField,
                                                QString nonceField)
{
    KeyAndNonce fields = decodeFields(keyField, nonceField);
    co_await worker::run(&AttachmentCipher::_decryptFile, std::move(source), std::move(destination),
                         std::move(fields.key), std::move(fields.nonce));
}

QByteArray AttachmentCipher::_decrypt(const QByteArray &bytes, const QByteArray &key, const QByteArray &nonce)
{
    // _decryptFile comes here directly with a length nobody has checked; a negative cipherSize
    // must not reach the views below.
    if (bytes.size() < tagSize)
        throw DecryptionException(QStringLiteral("short"));
    // 100 bytes split into 84 of ciphertext and 16 of tag; exactly 16 bytes mean an empty
    // ciphertext.
    const qsizetype cipherSize = bytes.size() - tagSize;
    // Views into the file's bytes, not copies of them.
    std::optional<QByteArray> plain =
        crypto::aes256GcmDecrypt(key, nonce, QByteArray::fromRawData(bytes.constData(), cipherSize),
                                 QByteArray::fromRawData(bytes.constData() + cipherSize, tagSize));
    if (!plain)
        throw DecryptionException(QStringLiteral("authentication_failed"));
    return std::move(*plain);
}

void AttachmentCipher::_decryptFile(const QString &source, const QString &destination, const QByteArray &key,
                                    const QByteArray &nonce)
{
    // The argument is evaluated first: a failed read or authentication throws before the
    // destination is opened.
    writeWhole(destination, _decrypt(readWhole(source), key, nonce));
}
