// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/notes_ui/voice_waveform.h"

#include <QPainter>

#include <algorithm>

// Draws a voice note's levels as vertical strokes with round caps. A setter that gets a new value
// emits the shared changed signal and schedules a repaint. paint() then has layout() work out the
// bars again from levels, progress and item size, and colours each by its played flag.
VoiceWaveform::VoiceWaveform(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void VoiceWaveform::setLevels(const QList<double> &levels)
{
    if (levels == _levels)
        return;
    _levels = levels;
    Q_EMIT changed();
    update();
}

void VoiceWaveform::setProgress(double progress)
{
    if (progress == _progress)
        return;
    _progress = progress;
    Q_EMIT changed();
    update();
}

void VoiceWaveform::setPlayedColor(const QColor &color)
{
    if (color == _played)
        return;
    _played = color;
    Q_EMIT changed();
    update();
}

void VoiceWaveform::setRestColor(const QColor &color)
{
    if (color == _rest)
        return;
    _rest = color;
    Q_EMIT changed();
    update();
}

// A stroke takes 60% of its bar's slot: 48 bars across 240 give 0.6 * 240 / 48 = 3. With no bars
// the minimum comes back before the division.
double VoiceWaveform::strokeWidth(int bars, double width)
{
    if (bars <= 0)
        return minStroke;
    return std::max(0.6 * width / bars, minStroke);
}

QList<VoiceWaveform::Bar> VoiceWaveform::layout(const QList<double> &levels, double progress, QSizeF area)
{
    QList<Bar> bars;
    const qsizetype count = levels.size();
    if (count == 0)
        return bars;
    bars.reserve(count);
    const double step = area.width() / double(count);
    const double middle = area.height() / 2;
    for (qsizetype i = 0; i < count; ++i) {
        const double x = double(i) * step + step / 2;
        const double length = std::max(levels[i] * area.height(), minLength);
        // A bar turns played when progress reaches its middle: of four bars, progress 0.4 covers
        // the middles 0.125 and 0.375 but not 0.625.
        const bool played = (double(i) + 0.5) / double(count) <= progress;
        bars.append({QLineF(x, middle - length / 2, x, middle + length / 2), played});
    }
    return bars;
}

void VoiceWaveform::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen;
    pen.setWidthF(strokeWidth(int(_levels.size()), width()));
    pen.setCapStyle(Qt::RoundCap);
    for (const Bar &bar : layout(_levels, _progress, size())) {
        pen.setColor(bar.played ? _played : _rest);
        painter->setPen(pen);
        painter->drawLine(bar.line);
    }
}
