// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QQuickItem>
#include <QString>

// The first item of that object name under the item, depth first through the visual tree: list
// delegates have no QObject parent to find them by.
inline QQuickItem *findInVisualTree(QQuickItem *under, const QString &name)
{
    for (QQuickItem *child : under->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = findInVisualTree(child, name))
            return found;
    }
    return nullptr;
}
