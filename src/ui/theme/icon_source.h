// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The address of an icon in a colour, for IconProvider. Built here rather than by joining the
// colour to a string in QML: that conversion goes through a temporary JS wrapper of the colour,
// and a garbage collection in the middle of it (Qt 6.4) crashed the list building its rows.
class IconSource : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static QString url(const QString &name, const QColor &color);
};
