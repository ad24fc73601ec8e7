// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/attachment_cipher.h"

#include "core/crypto.h"
#include "core/errors.h"
#include "core/text.h"

QCoro::Task<QByteArray> AttachmentCipher::decrypt(QByteArray bytes, QString keyField, QString nonceField)
{
    constexpr qsizetype tagSize = 16;
    if (bytes.size() < tagSize)
        throw DecryptionException(QStringLiteral("short"));
    // The fields come from a peer: check them before they reach the cipher.
    const std::optional<QByteArray> key = text::fromBase64Strict(keyField);
    const std::optional<QByteArray> nonce = text::fromBase64Strict(nonceField);
    if (!key || !nonce || key->size() != 32 || nonce->size() != 12)
        throw DecryptionException(QStringLiteral("bad key or nonce"));
    const qsizetype cipherSize = bytes.size() - tagSize;
    std::optional<QByteArray> plain =
        crypto::aes256GcmDecrypt(*key, *nonce, bytes.left(cipherSize), bytes.mid(cipherSize));
    if (!plain)
        throw DecryptionException(QStringLiteral("authentication_failed"));
    co_return std::move(*plain);
}
