// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/errors.h"

// Turns errors into text and translation keys. what() stores its UTF-8 bytes in _what, so the
// pointer lasts until the next call or the error's end; the two lookups choose by dynamic type.
const char *VarnelError::what() const noexcept
{
    try {
        _what = text().toUtf8();
    } catch (...) {
        return "VarnelError";
    }
    return _what.constData();
}

QString errorKey(const std::exception &e)
{
    if (auto *r = dynamic_cast<const RepositoryException *>(&e))
        return r->code();
    if (auto *b = dynamic_cast<const BackupException *>(&e))
        return b->code();
    return QStringLiteral("error_generic");
}

QString errorText(const std::exception &e)
{
    if (auto *v = dynamic_cast<const VarnelError *>(&e))
        return v->text();
    return QString::fromUtf8(e.what());
}
