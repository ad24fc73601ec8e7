// SPDX-License-Identifier: GPL-3.0-or-later
// Decrypting an attachment of the older, whole-file form with the key and nonce fields a peer
// sent: the input is the key field, a line break, the nonce field, a line break, then the
// ciphertext. Every failure is a decryption error.
#include "fuzz_support.h"

#include "core/errors.h"
#include "crypto/attachment_cipher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const QString keyField = QString::fromUtf8(input.line());
    const QString nonceField = QString::fromUtf8(input.line());
    const QByteArray sealed = input.rest();
    try {
        const QByteArray plain = fuzz::finish(AttachmentCipher::decrypt(sealed, keyField, nonceField));
        fuzz::check(plain.size() == sealed.size() - 16, "plain text of another length");
    } catch (const DecryptionException &) {
    }
    return 0;
}
