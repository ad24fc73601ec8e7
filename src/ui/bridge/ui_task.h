// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>

// Starts an operation from a QML entry point. A failure is shown through the host's snack bar
// (its translated key) and never reaches the event loop; `finished` runs afterwards, success or
// not, unless `owner` is gone by then.
void runUiTask(QCoro::Task<void> task, QObject *owner = nullptr, std::function<void()> finished = {});
