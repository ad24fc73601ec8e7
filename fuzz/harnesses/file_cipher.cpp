// SPDX-License-Identifier: GPL-3.0-or-later
// Decrypting a chunked attachment file with the key and nonce fields a peer sent: the input is
// the key field, a line break, the nonce field, a line break, then the file. Every failure is a
// format or decryption error, and no output is left behind unless the whole file opened.
#include "fuzz_support.h"

#include "core/errors.h"
#include "crypto/file_cipher.h"

#include <QDir>
#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const QString keyField = QString::fromUtf8(input.line());
    const QString nonceField = QString::fromUtf8(input.line());
    const QByteArray sealed = input.rest();

    fuzz::ensureApplication();
    const QDir dir(fuzz::scratchDir());
    const QString source = dir.filePath(QStringLiteral("sealed.bin"));
    const QString destination = dir.filePath(QStringLiteral("plain.bin"));
    {
        QFile file(source);
        fuzz::check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(sealed) == sealed.size(),
                    "cannot write the sealed file");
    }
    QFile::remove(destination);
    bool opened = false;
    try {
        fuzz::finish(FileCipher::decryptFile(source, destination, keyField, nonceField));
        opened = true;
    } catch (const FormatError &) {
    } catch (const DecryptionException &) {
    }
    fuzz::check(QFile::exists(destination) == opened, "output left behind by a failed decryption");
    fuzz::check(!QFile::exists(destination + QStringLiteral(".part")), "a part file left behind");
    return 0;
}
