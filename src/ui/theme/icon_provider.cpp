// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/theme/icon_provider.h"

#include <QColor>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

// Renders an icon on transparent pixels and then recolours what was drawn. An unacceptable name or
// an unreadable SVG ends early with a fully transparent image of the target size.
IconProvider::IconProvider() : QQuickImageProvider(QQuickImageProvider::Image) { }

QImage IconProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    // Splits at the first slash: "send/#ff0000" gives the name "send" in red, and an id without a
    // slash is drawn in black.
    const qsizetype slash = id.indexOf(u'/');
    const QString name = slash < 0 ? id : id.left(slash);
    const QColor colour(slash < 0 ? QStringLiteral("black") : id.mid(slash + 1));
    const QSize target = requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize : QSize(24, 24);
    if (size)
        *size = target;

    QImage image(target, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    static const QRegularExpression safeName(QStringLiteral("\\A[a-z0-9_]+\\z"));
    if (!safeName.match(name).hasMatch())
        return image;
    QSvgRenderer renderer(QStringLiteral(":/Varnel/Ui/icons/%1.svg").arg(name));
    if (!renderer.isValid())
        return image;
    QPainter painter(&image);
    renderer.render(&painter);
    // SourceIn keeps the alpha already drawn and replaces the colour, so smooth edges survive.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colour.isValid() ? colour : QColor(Qt::black));
    return image;
}
