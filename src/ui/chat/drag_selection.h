// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Where the list stands while a drag moves: the pointer's y in the list area, the area's height,
// the offset from the newest end and the largest offset.
struct ListFrame
{
    double pointerY = 0;
    double height = 0;
    double offset = 0;
    double maxExtent = 0;
};

// Selecting by dragging the mouse over the messages. A drag starts only from a press on a
// message; once the pointer went far enough, every move makes the selection the one before the
// press plus the range from the anchor to the message under the pointer, and moving near an edge
// of the list scrolls it a step per move (the list scrolls only while the pointer moves).
class DragSelection
{
public:
    static constexpr double threshold = 14;
    static constexpr double edgeZone = 48;
    static constexpr double edgeStep = 14;

    using Range = std::function<QStringList(const QString &from, const QString &to)>;

    struct Step
    {
        std::optional<QSet<QString>> selection; // none: unchanged
        std::optional<double> offset;           // none: no scroll
    };

    // anchorId is the message under the press, "" when the press missed every message.
    void press(QPointF position, const QString &anchorId, QSet<QString> base);
    // idUnder is the message under the pointer now, "" for none.
    Step move(QPointF position, const QString &idUnder, const Range &range, std::optional<ListFrame> frame);
    void release();

    bool armed() const { return _pressed && !_anchorId.isEmpty(); }
    bool dragging() const { return _dragging; }

    // Near the top the list goes towards older messages (the offset grows), near the bottom
    // towards newer ones; clamped to the list. The same offset when the pointer is in between.
    static double edgeScroll(const ListFrame &frame);

private:
    bool _pressed = false;
    QPointF _start;
    QString _anchorId;
    QSet<QString> _base;
    bool _dragging = false;
};
