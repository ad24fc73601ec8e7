// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/package_serving.h"

#include "core/crypto.h"

#include <algorithm>

// Hands out ranges of a package, either from stored bytes or from a pattern computed from the
// absolute offset, so a generated body is never held whole; sha256() hashes it through slice() in
// 1 MiB steps.
QByteArray PackageServing::slice(qint64 offset, qint64 length) const
{
    length = std::max<qint64>(0, std::min(length, size() - offset));
    if (generatedSize < 0)
        return bytes.mid(offset, length);
    QByteArray out(length, Qt::Uninitialized);
    // A pattern that a shifted or dropped chunk cannot reproduce.
    for (qint64 i = 0; i < length; ++i) {
        const qint64 at = offset + i;
        // Offset 0 gives 0, but offset 4096 gives 1.
        out[i] = char((at * 131 + (at >> 12)) & 0xFF);
    }
    return out;
}

QString PackageServing::sha256() const
{
    crypto::Sha256Stream digest;
    constexpr qint64 step = 1 << 20;
    for (qint64 offset = 0; offset < size(); offset += step)
        digest.add(slice(offset, step));
    return QString::fromLatin1(digest.finish().toHex());
}
