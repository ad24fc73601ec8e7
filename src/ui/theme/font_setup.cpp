// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/theme/font_setup.h"

#include <QFont>
#include <QGuiApplication>

void installFonts()
{
    QFont font = QGuiApplication::font();
    QStringList families = font.families();
    if (families.isEmpty())
        families = {font.family()};
    families.append(QStringLiteral("Noto Color Emoji"));
    font.setFamilies(families);
    QGuiApplication::setFont(font);
}
