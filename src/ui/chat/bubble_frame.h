// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// The geometry rules of a message row: the bubble's width limit, its corner radii and the
// swipe-to-reply reducer. Pure functions, so the rules are tested without a window.
namespace bubble_frame {

// At most 480 from a 760-wide window, else 80 % of it; never below 200 nor above 520.
double maxWidth(double windowWidth);
// A bubble with an image is as wide as its limit, within 200..320.
double imageBubbleWidth(double maxWidth);

struct Corners
{
    double topLeft = 0, topRight = 0, bottomRight = 0, bottomLeft = 0;
    bool operator==(const Corners &) const = default;
};
// The side that continues a run gets the small radius, the tail corner of a run's last bubble
// none. Radii below 8 are too small to tell apart, so both are the same then.
Corners corners(double radius, bool drawnAsOwn, bool firstInRun, bool lastInRun);

constexpr double swipeLimit = 80;
constexpr double swipeArm = 56;

struct Swipe
{
    double drag = 0; // -swipeLimit..0
    bool armed = false;
    bool operator==(const Swipe &) const = default;
};
struct SwipeStep
{
    Swipe swipe;
    bool pulse = false; // armed just now: give the light haptic
};
// One drag update of dx pixels (negative is leftwards).
SwipeStep dragBy(Swipe swipe, double dx);

} // namespace bubble_frame

// The rules above for QML.
class BubbleFrame : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double swipeLimit READ swipeLimit CONSTANT)
    Q_PROPERTY(double swipeArm READ swipeArm CONSTANT)

public:
    using QObject::QObject;

    static double swipeLimit() { return bubble_frame::swipeLimit; }
    static double swipeArm() { return bubble_frame::swipeArm; }
    Q_INVOKABLE double maxWidth(double windowWidth) const { return bubble_frame::maxWidth(windowWidth); }
    Q_INVOKABLE double imageBubbleWidth(double maxWidth) const { return bubble_frame::imageBubbleWidth(maxWidth); }
    // {topLeft, topRight, bottomRight, bottomLeft}
    Q_INVOKABLE QVariantMap corners(double radius, bool drawnAsOwn, bool firstInRun, bool lastInRun) const;
    // {drag, armed, pulse}
    Q_INVOKABLE QVariantMap dragBy(double drag, bool armed, double dx) const;
};
