// SPDX-License-Identifier: GPL-3.0-or-later
#include "config.h"

#include "core/errors.h"
#include "core/text.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <array>

QString appVersion()
{
    return QStringLiteral("0.6.5");
}

QString defaultServerUrl()
{
    return QStringLiteral("https://chat.varnel.app");
}

namespace {

// A piece of ASCII digits as a number; anything else, or a value past 64 bits, is 0.
int64_t versionNumber(const QString &piece)
{
    if (piece.isEmpty())
        return 0;
    int64_t value = 0;
    for (const QChar c : piece) {
        if (c < u'0' || c > u'9')
            return 0;
        const int digit = c.unicode() - u'0';
        if (value > (INT64_MAX - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return value;
}

std::array<int64_t, 3> versionParts(const QString &version)
{
    static const QRegularExpression separators(QStringLiteral("[.+-]"));
    const QStringList pieces = version.split(separators);
    std::array<int64_t, 3> parts{};
    for (qsizetype i = 0; i < 3 && i < pieces.size(); ++i)
        parts[size_t(i)] = versionNumber(pieces[i]);
    return parts;
}

} // namespace

int64_t compareVersions(const QString &a, const QString &b)
{
    const auto left = versionParts(a);
    const auto right = versionParts(b);
    for (size_t i = 0; i < 3; ++i) {
        // Both are non-negative, so the difference cannot overflow.
        if (left[i] != right[i])
            return left[i] - right[i];
    }
    return 0;
}

QString normalizeServerUrl(const QString &address)
{
    QString text = text::trimmed(address);
    if (text.isEmpty())
        throw FormatError(QStringLiteral("empty"));
    if (!text.contains(u"://"))
        text.prepend(QStringLiteral("https://"));
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        throw FormatError(QStringLiteral("bad_url"));
    if (url.scheme() != u"https")
        throw FormatError(QStringLiteral("https_required"));
    // "https://@host" has an empty user info that QUrl would keep in the text: refuse it too.
    // Encoded, an "@" in the authority can only be the user info's end.
    if (url.hasQuery() || url.hasFragment() || url.authority(QUrl::FullyEncoded).contains(u'@'))
        throw FormatError(QStringLiteral("bad_url"));
    QString path = url.path(QUrl::FullyEncoded);
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path, QUrl::StrictMode);
    return url.toString(QUrl::FullyEncoded);
}
