// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/theme/icon_source.h"

QString IconSource::url(const QString &name, const QColor &color)
{
    if (name.isEmpty())
        return {};
    // As QML writes a colour: "#rrggbb", or "#aarrggbb" when it is not opaque.
    const QString written = color.name(color.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
    return QStringLiteral("image://icon/") + name + QLatin1Char('/') + written;
}
