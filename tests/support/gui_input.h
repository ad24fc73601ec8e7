// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// For the interface layers only (they link QtGui).
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTest>

// Types text into the focused item of the window, one key press per character, as a user would.
inline void typeText(QWindow *window, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(window, &press);
        QCoreApplication::sendEvent(window, &release);
    }
}

// A left click at the centre of the item.
inline void clickItem(QQuickWindow *window, QQuickItem *item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
}
