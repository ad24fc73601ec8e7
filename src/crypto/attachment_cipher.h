// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

// The older attachment form: one AES-256-GCM ciphertext over the whole file, tag at the end.
// Still read, never written.
class AttachmentCipher
{
public:
    // Every failure, a malformed key or nonce field included, is a DecryptionException.
    static QCoro::Task<QByteArray> decrypt(QByteArray bytes, QString keyField, QString nonceField);
};
