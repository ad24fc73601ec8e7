// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <utility>

// Attachment files of end-to-end encrypted chats: ChaCha20-Poly1305 in 1 MiB chunks, file to
// file, on a worker thread, holding about one chunk in memory. Chunk k is sealed with the nonce
// prefix ‖ k (big-endian) and one byte of associated data, 1 for the last chunk, so a file cut
// or extended at a chunk boundary fails to open.
class FileCipher
{
public:
    static constexpr qint64 chunkSize = 1048576;
    static constexpr qint64 tagSize = 16;

    // Encrypts with a fresh key and prefix; returns (key field, nonce field "v2:…").
    static QCoro::Task<std::pair<QString, QString>> encryptFile(QString source, QString destination);
    // Writes the plaintext to destination only when the whole file authenticates.
    // FormatError for a bad field or a malformed file, DecryptionException when a chunk does not
    // authenticate, FileError for input and output failures.
    static QCoro::Task<void> decryptFile(QString source, QString destination, QString keyField,
                                         QString nonceField);
    static bool isChunked(const QString &nonceField);

    // The work done on the worker, with the raw 32-byte key and 8-byte prefix.
    static void _encrypt(const QString &source, const QString &destination, const QByteArray &key,
                         const QByteArray &prefix);
    static void _decrypt(const QString &source, const QString &destination, const QByteArray &key,
                         const QByteArray &prefix);
    static QByteArray _nonce(const QByteArray &prefix, uint32_t index);
};
