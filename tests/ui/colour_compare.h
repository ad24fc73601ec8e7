// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QString>

#include <cstdlib>

// Colours whose every channel, alpha included, is within one step: the rounding of HSL and of
// 8-bit channels may move each by one.
inline bool nearlyEqual(const QColor &a, const QColor &b, int tolerance = 1)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

inline QString argbText(const QColor &c)
{
    return QStringLiteral("0x%1").arg(uint(c.rgba()), 8, 16, QLatin1Char('0')).toUpper();
}

#define QCOMPARE_COLOUR(actual, expected)                                                          \
    QVERIFY2(nearlyEqual((actual), (expected)),                                                    \
             qPrintable(argbText(actual) + QStringLiteral(" != ") + argbText(expected)))
