// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

// The older attachment form: one AES-256-GCM ciphertext over the whole file, tag at the end.
// Still read, never written. The cipher and the file work run on a worker; only the fields are
// checked on the calling thread.
class AttachmentCipher
{
public:
    // Every failure, a malformed key or nonce field included, is a DecryptionException.
    static QCoro::Task<QByteArray> decrypt(QByteArray bytes, QString keyField, QString nonceField);
    // Reads source whole and writes the plaintext to destination, only when it authenticates.
    // DecryptionException as decrypt; FileError for input and output failures.
    static QCoro::Task<void> decryptFile(QString source, QString destination, QString keyField, QString nonceField);

    // The work done on the worker, with the raw 32-byte key and 12-byte nonce.
    static QByteArray _decrypt(const QByteArray &bytes, const QByteArray &key, const QByteArray &nonce);
    static void _decryptFile(const QString &source, const QString &destination, const QByteArray &key,
                             const QByteArray &nonce);
};
