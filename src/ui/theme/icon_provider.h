// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QQuickImageProvider>

// "image://icon/<name>/<colour>": the SVG icon of that name from the module's icons, painted in
// the colour. Painted in C++ so that it looks the same with every scene-graph backend.
class IconProvider : public QQuickImageProvider
{
public:
    IconProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};
