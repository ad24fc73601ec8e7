// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/settings/about_licenses.h"

// Hands out one fixed table of component names and licence labels. It is built on the first call
// and kept until the program ends, so callers may hold the reference. The about page copies the
// entries in the order written here, so a new entry's place decides where it is listed.
const QList<BundledLicense> &bundledLicenses()
{
    // libsignal-protocol-c is GPL-3.0: the whole program must stay GPL-3.0 compatible.
    static const QList<BundledLicense> parts{
        {QStringLiteral("Varnel"), QStringLiteral("GPL-3.0-or-later")},
        {QStringLiteral("Qt"), QStringLiteral("LGPL-3.0-only / GPL-3.0")},
        {QStringLiteral("QCoro"), QStringLiteral("MIT")},
        {QStringLiteral("libsignal-protocol-c"), QStringLiteral("GPL-3.0")},
        {QStringLiteral("OpenSSL"), QStringLiteral("Apache-2.0")},
        {QStringLiteral("SQLCipher"), QStringLiteral("BSD-3-Clause")},
        {QStringLiteral("QtKeychain"), QStringLiteral("BSD-3-Clause")},
        {QStringLiteral("nlohmann/json"), QStringLiteral("MIT")},
        {QStringLiteral("zlib"), QStringLiteral("Zlib")},
        {QStringLiteral("GStreamer"), QStringLiteral("LGPL-2.1-or-later")},
        {QStringLiteral("libnice"), QStringLiteral("LGPL-2.1 / MPL-1.1")},
    };
    return parts;
}
