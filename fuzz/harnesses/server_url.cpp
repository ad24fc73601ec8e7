// SPDX-License-Identifier: GPL-3.0-or-later
// A typed server address: refused with a format error, or made into an https address that stays
// the same when normalised again (accounts are keyed by it).
#include "fuzz_support.h"

#include "config.h"
#include "core/errors.h"

#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString typed = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QString address;
    try {
        address = normalizeServerUrl(typed);
    } catch (const FormatError &) {
        return 0;
    }
    fuzz::check(address.startsWith(QLatin1String("https://")), "not an https address");
    fuzz::check(!address.endsWith(u'/'), "a trailing slash");
    const QUrl url(address, QUrl::StrictMode);
    fuzz::check(url.isValid() && url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment(),
                "user info, a query or a fragment kept");
    QString again;
    try {
        again = normalizeServerUrl(address);
    } catch (const FormatError &) {
        fuzz::fail("a normalised address is refused");
    }
    fuzz::check(again == address, "normalising twice changes the address");
    return 0;
}
