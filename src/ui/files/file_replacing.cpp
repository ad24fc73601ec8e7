// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/files/file_replacing.h"

#include "core/errors.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Writes bytes or a copied file through a QSaveFile. Both functions open, write and commit in that
// order; an exception in between destroys the QSaveFile uncommitted, which discards the temporary.
// The copy moves at most 1 << 20 = 1,048,576 bytes at a time, so its memory use does not grow with
// the file.
constexpr qint64 copyChunkBytes = 1 << 20;

void openForReplacing(QSaveFile &out)
{
    if (!out.open(QIODevice::WriteOnly))
        throw FileError(QStringLiteral("Cannot open file: ") + out.errorString());
}

void commit(QSaveFile &out)
{
    if (!out.commit())
        throw FileError(QStringLiteral("Cannot write file: ") + out.errorString());
}

} // namespace

void writeFileReplacing(const QString &target, const QByteArray &bytes)
{
    QSaveFile out(target);
    openForReplacing(out);
    if (out.write(bytes) != bytes.size())
        throw FileError(QStringLiteral("Cannot write file: ") + out.errorString());
    commit(out);
}

void copyFileReplacing(const QString &source, const QString &target)
{
    // Canonical paths see through links and relative parts but are empty for a missing file, so
    // without the empty check a missing source and a missing target would count as the same file.
    const QString sourceCanonical = QFileInfo(source).canonicalFilePath();
    if (!sourceCanonical.isEmpty() && sourceCanonical == QFileInfo(target).canonicalFilePath())
        return;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Cannot open file: ") + in.errorString());
    QSaveFile out(target);
    openForReplacing(out);
    QByteArray chunk;
    while (!in.atEnd()) {
        chunk = in.read(copyChunkBytes);
        if (in.error() != QFileDevice::NoError)
            throw FileError(QStringLiteral("Cannot read file: ") + in.errorString());
        if (out.write(chunk) != chunk.size())
            throw FileError(QStringLiteral("Cannot write file: ") + out.errorString());
    }
    commit(out);
}
