// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QLineF>
#include <QList>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// A voice note's bars: played ones in one colour, the rest in another. Painted, so the software
// scene graph draws it; it repaints only when what it shows changed.
class VoiceWaveform : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<double> levels READ levels WRITE setLevels NOTIFY changed)
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY changed)
    Q_PROPERTY(QColor playedColor READ playedColor WRITE setPlayedColor NOTIFY changed)
    Q_PROPERTY(QColor restColor READ restColor WRITE setRestColor NOTIFY changed)

public:
    struct Bar
    {
        QLineF line;
        bool played = false;
    };

    static constexpr double minLength = 2.5;
    static constexpr double minStroke = 1.5;

    explicit VoiceWaveform(QQuickItem *parent = nullptr);

    QList<double> levels() const { return _levels; }
    void setLevels(const QList<double> &levels);
    double progress() const { return _progress; }
    void setProgress(double progress);
    QColor playedColor() const { return _played; }
    void setPlayedColor(const QColor &color);
    QColor restColor() const { return _rest; }
    void setRestColor(const QColor &color);

    // The bars for an area of this size: one per level, centred, in order.
    static QList<Bar> layout(const QList<double> &levels, double progress, QSizeF area);
    static double strokeWidth(int bars, double width);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void changed();

private:
    QList<double> _levels;
    double _progress = 0;
    QColor _played = Qt::black;
    QColor _rest = Qt::gray;
};
