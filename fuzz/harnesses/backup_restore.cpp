// SPDX-License-Identifier: GPL-3.0-or-later
// A whole restore from a backup file whose document is the input: the harness compresses and
// seals it under a known password, as a backup file would hold it, and restores it into a real
// database. An input that is itself a gzip stream is sealed as it stands, so that the inflate is
// reached too. Every outcome is either a restore or a backup error, a format or a type error, or
// the database refusing a column the table does not have.
#include "fuzz_support.h"

#include "core/crypto.h"
#include "core/errors.h"
#include "core/gzip.h"
#include "data/backup.h"
#include "data/database.h"

#include <QDir>

#include <memory>

namespace {

const QString password = QStringLiteral("fuzz password");

AppDatabase &database()
{
    static const std::unique_ptr<AppDatabase> db = AppDatabase::open(
        QDir(fuzz::scratchDir()).filePath(QStringLiteral("restore.db")), QString(64, u'7'));
    return *db;
}

QByteArray sealedFile(const QByteArray &input)
{
    const QByteArray stream = input.startsWith("\x1f\x8b") ? input : gzip::compress(input);
    const QByteArray salt(16, '\x5a');
    const QByteArray nonce(12, '\xa5');
    // The key depends only on the fixed salt: derive it once.
    static const QByteArray key = Backup::_key(password, salt);
    const crypto::Sealed sealed = crypto::aes256GcmEncrypt(key, nonce, stream);
    return QByteArrayLiteral("VRBK1") + salt + nonce + sealed.ciphertext + sealed.tag;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    const QString filesDir = QDir(fuzz::scratchDir()).filePath(QStringLiteral("files"));
    try {
        fuzz::finish(Backup::restore(database(), sealedFile(fuzz::bytes(data, size)), password, filesDir));
    } catch (const BackupException &) {
    } catch (const FormatError &) {
    } catch (const JsonTypeError &) {
    } catch (const SqliteException &) {
    }
    QDir(filesDir).removeRecursively();
    return 0;
}
