// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>


// Where a secondary page opens: a dialog of its own in a wide window, a pushed page otherwise.
class AdaptiveMetrics : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double dialogMinWindowWidth READ dialogMinWindowWidth CONSTANT)
    Q_PROPERTY(double horizontalMargin READ horizontalMargin CONSTANT)
    Q_PROPERTY(double verticalMargin READ verticalMargin CONSTANT)
    Q_PROPERTY(double radius READ radius CONSTANT)

public:
    using QObject::QObject;

    static constexpr double dialogMinWindowWidth() { return 760; }
    static constexpr double horizontalMargin() { return 24; }
    static constexpr double verticalMargin() { return 40; }
    static constexpr double radius() { return 12; }

    Q_INVOKABLE static bool opensAsDialog(double windowWidth) { return windowWidth >= dialogMinWindowWidth(); }
    // The window's height less 80, kept within 360..860 (a low window gets a dialog taller than itself).
    Q_INVOKABLE static double dialogHeight(double windowHeight);
};
