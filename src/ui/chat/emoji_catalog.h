// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The emoji of the picker in their seven categories, split once per run, with each category's
// button icon and the grid's column rule.
class EmojiCatalog : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int categoryCount READ categoryCount CONSTANT)
    Q_PROPERTY(QStringList icons READ icons CONSTANT)

public:
    static constexpr int categories = 7;
    static constexpr double gridMargin = 6;
    static constexpr double widestCell = 44;

    using QObject::QObject;

    int categoryCount() const { return categories; }
    QStringList icons() const;
    // The emoji of a category in list order; none outside 0..6.
    Q_INVOKABLE static QStringList items(int category);
    // Columns of a panel this wide: no cell wider than 44 inside the grid's margins.
    Q_INVOKABLE static int columns(double panelWidth);
};
