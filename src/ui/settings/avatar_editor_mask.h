// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// Darkens everything outside the circle inscribed in the item (1 px in from its bounds) and
// outlines the circle. Painted, because shader masks draw nothing with the software renderer.
class AvatarEditorMask : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit AvatarEditorMask(QQuickItem *parent = nullptr);

    void paint(QPainter *painter) override;
};
