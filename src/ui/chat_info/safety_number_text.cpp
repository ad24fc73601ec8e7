// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chat_info/safety_number_text.h"

// Strips white space from a number and regroups it in fives: "1234 567890 12" becomes "12345 67890
// 12". Empty or all-blank input gives an empty string.
QString groupSafetyNumber(const QString &text)
{
    QString digits;
    digits.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace())
            digits.append(c);
    }
    QString grouped;
    grouped.reserve(digits.size() + digits.size() / 5);
    for (qsizetype i = 0; i < digits.size(); i += 5) {
        if (i > 0)
            grouped.append(QLatin1Char(' '));
        grouped.append(digits.mid(i, 5));
    }
    return grouped;
}
