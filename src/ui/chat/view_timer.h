// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>

// A restartable timer of a screen's state. The program uses QTimer; tests hand in timers that
// fire when the test moves its time, so debounces and expiries are checked without waiting.
class ViewTimer
{
public:
    virtual ~ViewTimer() = default;
    // Restarts: a running countdown is dropped.
    virtual void start(int ms) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

class ViewTimerFactory
{
public:
    virtual ~ViewTimerFactory() = default;
    // A periodic timer fires every ms until stopped; a single-shot one fires once per start.
    virtual std::unique_ptr<ViewTimer> make(bool periodic, std::function<void()> onTimeout) = 0;

    // Timers over QTimer, shared by every screen.
    static ViewTimerFactory &qt();
};
