// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/time.h"
#include "ui/chat/view_timer.h"

#include <QList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// Timers that fire only when the test moves their time, in the order they fall due; the clock
// given moves along, so expiry times read against it agree with the timers.
class ManualViewTimers : public ViewTimerFactory
{
public:
    explicit ManualViewTimers(ManualClock *clock = nullptr) : _clock(clock) { }

    std::unique_ptr<ViewTimer> make(bool periodic, std::function<void()> onTimeout) override
    {
        return std::make_unique<Timer>(*this, periodic, std::move(onTimeout));
    }

    int64_t now() const { return _now; }

    // Moves time on by ms, firing each timer as its moment passes.
    void advance(int64_t ms)
    {
        const int64_t target = _now + ms;
        for (;;) {
            Timer *next = nullptr;
            for (Timer *timer : std::as_const(_timers)) {
                if (timer->due && *timer->due <= target && (!next || *timer->due < *next->due))
                    next = timer;
            }
            if (!next)
                break;
            moveTo(*next->due);
            next->due = next->periodic ? std::optional<int64_t>(_now + next->interval) : std::nullopt;
            next->fire();
        }
        moveTo(target);
    }

private:
    struct Timer final : ViewTimer
    {
        Timer(ManualViewTimers &owner, bool periodic, std::function<void()> onTimeout)
            : owner(owner), periodic(periodic), fire(std::move(onTimeout))
        {
            owner._timers.append(this);
        }
        ~Timer() override { owner._timers.removeOne(this); }
        void start(int ms) override
        {
            interval = ms;
            due = owner._now + ms;
        }
        void stop() override { due.reset(); }
        bool isActive() const override { return due.has_value(); }

        ManualViewTimers &owner;
        bool periodic;
        std::function<void()> fire;
        int interval = 0;
        std::optional<int64_t> due;
    };

    void moveTo(int64_t t)
    {
        if (_clock)
            _clock->advance(t - _now);
        _now = t;
    }

    ManualClock *_clock;
    int64_t _now = 0;
    QList<Timer *> _timers;
};
