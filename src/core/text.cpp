// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text.h"

#include <QStringDecoder>
#include <QUuid>

#include <array>
#include <cstdint>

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

std::optional<QByteArray> fromBase64Strict(const QByteArray &b64)
{
    // Qt's own decoder accepts missing padding even when told to abort on errors, and goes one
    // character at a time: checked and decoded here in one pass, a quad at a time. Whole quads,
    // letters only, "=" only as the last one or two; bits beyond the last byte are dropped.
    if (b64.size() % 4 != 0)
        return std::nullopt;
    static constexpr std::array<int8_t, 256> values = [] {
        std::array<int8_t, 256> table {};
        table.fill(-1);
        const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            table[uchar(letters[i])] = int8_t(i);
        return table;
    }();
    qsizetype padding = 0;
    if (b64.endsWith("=="))
        padding = 2;
    else if (b64.endsWith('='))
        padding = 1;
    const auto *in = reinterpret_cast<const uchar *>(b64.constData());
    const qsizetype whole = padding ? b64.size() - 4 : b64.size();
    QByteArray out(b64.size() / 4 * 3 - padding, Qt::Uninitialized);
    char *o = out.data();
    for (qsizetype i = 0; i < whole; i += 4, o += 3) {
        const int a = values[in[i]], b = values[in[i + 1]], c = values[in[i + 2]], d = values[in[i + 3]];
        if ((a | b | c | d) < 0)
            return std::nullopt;
        const uint32_t v = uint32_t(a) << 18 | uint32_t(b) << 12 | uint32_t(c) << 6 | uint32_t(d);
        o[0] = char(v >> 16);
        o[1] = char(v >> 8);
        o[2] = char(v);
    }
    if (padding) {
        const int a = values[in[whole]], b = values[in[whole + 1]];
        const int c = padding == 1 ? values[in[whole + 2]] : 0;
        if ((a | b | c) < 0)
            return std::nullopt;
        const uint32_t v = uint32_t(a) << 18 | uint32_t(b) << 12 | uint32_t(c) << 6;
        o[0] = char(v >> 16);
        if (padding == 1)
            o[1] = char(v >> 8);
    }
    return out;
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
