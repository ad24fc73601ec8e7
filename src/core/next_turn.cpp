// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/next_turn.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

void postToEventLoop(std::function<void()> function)
{
    QCoreApplication *app = QCoreApplication::instance();
    Q_ASSERT(app);
    Q_ASSERT(QThread::currentThread() == app->thread());
    // A queued call on the application object is a posted event: it keeps FIFO order with all
    // other posted events, which zero-length timers do not promise.
    QMetaObject::invokeMethod(app, std::move(function), Qt::QueuedConnection);
}

void NextTurn::await_suspend(std::coroutine_handle<> waiting) const
{
    postToEventLoop([waiting] { waiting.resume(); });
}
