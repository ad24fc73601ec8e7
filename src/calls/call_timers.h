// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>

// The call's one-shot timers (ringing, the end screen, the silent-peer check). The program uses
// QTimer; tests hand in timers that fire when the test moves its clock.
class CallTimer
{
public:
    virtual ~CallTimer() = default;
    // Restarts: a running countdown is dropped.
    virtual void start(int ms) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

class CallTimerSource
{
public:
    virtual ~CallTimerSource() = default;
    virtual std::unique_ptr<CallTimer> make(std::function<void()> onTimeout) = 0;

    // Timers over QTimer.
    static CallTimerSource &qt();
};
