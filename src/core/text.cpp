// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text.h"

#include <QStringDecoder>
#include <QUuid>

namespace text {

qsizetype codePointLength(const QString &s)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

QString trimmed(const QString &s)
{
    // Every white space code point lies in the BMP, so looking at single units is enough.
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s.at(begin).isSpace())
        ++begin;
    while (end > begin && s.at(end - 1).isSpace())
        --end;
    return s.mid(begin, end - begin);
}

QRegularExpression anchored(const QString &pattern, QRegularExpression::PatternOptions options)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern), options);
}

bool matchesWhole(const QString &pattern, const QString &s)
{
    const QRegularExpression re = anchored(pattern);
    return re.isValid() && re.match(s).hasMatch();
}

QString lastUnits(const QString &s, qsizetype maxUnits)
{
    if (maxUnits <= 0)
        return {};
    if (s.size() <= maxUnits)
        return s;
    qsizetype start = s.size() - maxUnits;
    if (s.at(start).isLowSurrogate() && s.at(start - 1).isHighSurrogate())
        ++start;
    return s.mid(start);
}

namespace {

bool isBase64Letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

} // namespace

std::optional<QByteArray> fromBase64Strict(const QByteArray &b64)
{
    // Qt's own decoder accepts missing padding even when told to abort on errors, so the
    // shape is checked here: whole quads, letters only, "=" only as the last one or two.
    if (b64.size() % 4 != 0)
        return std::nullopt;
    qsizetype padding = 0;
    if (b64.endsWith("=="))
        padding = 2;
    else if (b64.endsWith('='))
        padding = 1;
    for (qsizetype i = 0; i < b64.size() - padding; ++i) {
        if (!isBase64Letter(b64.at(i)))
            return std::nullopt;
    }
    auto result = QByteArray::fromBase64Encoding(b64, QByteArray::Base64Encoding
                                                         | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return std::move(result.decoded);
}

std::optional<QByteArray> fromBase64Strict(const QString &b64)
{
    for (const QChar c : b64) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
    }
    return fromBase64Strict(b64.toLatin1());
}

QString toBase64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

std::optional<QString> fromUtf8Strict(const QByteArray &bytes)
{
    // A leading BOM is content here, as any other code point.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString result = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return result;
}

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace text
