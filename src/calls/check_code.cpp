// SPDX-License-Identifier: GPL-3.0-or-later
#include "calls/check_code.h"

#include "calls/check_code_table.h"
#include "core/crypto.h"

#include <QRegularExpression>

#include <algorithm>

namespace check_code {

namespace {

// Derives the four emoji from two session descriptions and computes a certificate's fingerprint in
// the same notation. A description goes through firstFingerprint, the pair through indices, and
// each index picks an entry of the emoji table. Fingerprints are upper-cased on every path, since
// they are compared and hashed as text.
const QRegularExpression &fingerprintLine()
{
    static const QRegularExpression pattern(QStringLiteral("a=fingerprint:sha-256 ([0-9A-Fa-f:]+)"));
    return pattern;
}

QString colonHex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(':').toUpper());
}

} // namespace

std::optional<QString> firstFingerprint(const QString &sdp)
{
    const auto match = fingerprintLine().match(sdp);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toUpper();
}

QStringList fingerprints(const QString &sdp)
{
    QStringList out;
    for (auto it = fingerprintLine().globalMatch(sdp); it.hasNext();) {
        // Upper-cased before the duplicate check, so "ab:cd" and "AB:CD" count as one fingerprint.
        const QString value = it.next().captured(1).toUpper();
        if (!out.contains(value))
            out.append(value);
    }
    return out;
}

std::array<int, 4> indices(const QString &fingerprintA, const QString &fingerprintB)
{
    // Upper-cased before sorting, so both ends sort the same texts.
    QString first = fingerprintA.toUpper();
    QString second = fingerprintB.toUpper();
    if (second < first)
        std::swap(first, second);
    // The order of the arguments is gone by now, so each end may pass its own fingerprint first
    // and still hash the same bytes.
    const QByteArray digest = crypto::sha256((first + u'|' + second).toUtf8());
    std::array<int, 4> out{};
    // Each of the first four digest bytes keeps its low six bits, which is 0 to 63 and always
    // within the 64 entries of the table: 0xC5 is 197, and 197 & 63 = 5.
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>(digest.at(i)) & 0x3F;
    return out;
}

QString fromDescriptions(const QString &localSdp, const QString &remoteSdp)
{
    const auto local = firstFingerprint(localSdp);
    const auto remote = firstFingerprint(remoteSdp);
    if (!local || !remote)
        return {};
    QStringList emoji;
    for (const int index : indices(*local, *remote)) {
        const char32_t codePoint = checkCodeEmoji[index];
        emoji.append(QString::fromUcs4(&codePoint, 1));
    }
    return emoji.join(u' ');
}

std::optional<QString> certificateFingerprint(const QString &pem)
{
    static const QString begin = QStringLiteral("-----BEGIN CERTIFICATE-----");
    static const QString end = QStringLiteral("-----END CERTIFICATE-----");
    const qsizetype from = pem.indexOf(begin);
    // The end marker is searched only behind the begin marker; a missing begin passes -1 on, so
    // one test covers both.
    const qsizetype to = from < 0 ? -1 : pem.indexOf(end, from + begin.size());
    if (to < 0)
        return std::nullopt;
    QByteArray body = pem.mid(from + begin.size(), to - from - begin.size()).toLatin1();
    // The decoder below aborts on any character outside the Base64 alphabet, so the line breaks of
    // ordinary PEM have to go first.
    body.replace('\r', "").replace('\n', "").replace(' ', "").replace('\t', "");
    const auto decoded = QByteArray::fromBase64Encoding(body, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    return colonHex(crypto::sha256(decoded.decoded));
}

} // namespace check_code
