// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/theme/font_setup.h"

#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>

void installFonts()
{
    QFont font = QGuiApplication::font();
    // The family the system resolves to goes first by its real name: behind an alias such as
    // "Sans Serif" the emoji font would also supply ordinary glyphs, spaces included.
    font.setFamilies({QFontInfo(font).family(), QStringLiteral("Noto Color Emoji")});
    QGuiApplication::setFont(font);
}
