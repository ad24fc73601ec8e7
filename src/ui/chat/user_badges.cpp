// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chat/user_badges.h"

#include <QTextBoundaryFinder>
#include <QVariantMap>

// Decides whether a profile has an emoji badge, trims it to one character and names the font to
// draw it.
bool UserBadges::has(const QVariant &profile)
{
    return !profile.toMap().value(QStringLiteral("emojiStatus")).toString().isEmpty();
}

QString UserBadges::firstGrapheme(const QString &text)
{
    if (text.isEmpty())
        return {};
    // An emoji can span several UTF-16 units or joined code points; left(1) could cut it apart.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return end > 0 ? text.left(end) : text;
}

QString UserBadges::emojiFamily()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Segoe UI Emoji");
#else
    return QStringLiteral("Noto Color Emoji");
#endif
}
