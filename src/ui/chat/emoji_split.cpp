// SPDX-License-Identifier: GPL-3.0-or-later
#include "emoji_split.h"

#include <QList>

namespace {

constexpr char32_t variationSelector16 = 0xFE0F;
constexpr char32_t enclosingKeycap = 0x20E3;
constexpr char32_t zeroWidthJoiner = 0x200D;

bool isModifier(char32_t c)
{
    return c == variationSelector16 || c == enclosingKeycap || (c >= 0x1F3FB && c <= 0x1F3FF);
}

void append(QString &item, char32_t c)
{
    item.append(QStringView(QChar::fromUcs4(c)));
}

} // namespace

QStringList splitEmoji(QStringView text)
{
    // Code points, never UTF-16 units: a surrogate pair is one emoji.
    const QList<uint> points = text.toUcs4();
    QStringList items;
    qsizetype i = 0;
    while (i < points.size()) {
        QString item;
        // The first code point is taken whatever it is, so each pass moves forward and a stray
        // modifier becomes an item of its own.
        append(item, points[i++]);
        while (i < points.size()) {
            const char32_t c = points[i];
            if (isModifier(c)) {
                append(item, points[i++]);
            } else if (c == zeroWidthJoiner && i + 1 < points.size()) {
                // The joiner takes the next base with it.
                append(item, points[i++]);
                append(item, points[i++]);
            } else {
                break;
            }
        }
        items.append(item);
    }
    return items;
}
