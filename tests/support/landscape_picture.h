// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

// A PNG of a lake at dusk: a picture with sky, hills and sun whose cropping and corners show at a
// glance in screenshots.
inline QByteArray landscapePng(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(0x4a, 0x90, 0xd9));
    sky.setColorAt(1, QColor(0xf5, 0xc1, 0x6c));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2e, 0x5e, 0x3a));
    painter.drawEllipse(QPointF(width * 0.25, height * 1.3), width * 0.56, height * 0.55);
    painter.drawEllipse(QPointF(width * 0.81, height * 1.35), width * 0.47, height * 0.55);
    painter.setBrush(QColor(0xff, 0xf3, 0xc4));
    painter.drawEllipse(QPointF(width * 0.73, height * 0.27), height * 0.115, height * 0.115);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
