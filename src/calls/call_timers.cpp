// SPDX-License-Identifier: GPL-3.0-or-later
#include "calls/call_timers.h"

#include <QTimer>

namespace {

// Implements the call timers over QTimer: the source makes a QtCallTimer for each callback and
// hands it to the caller, who owns it. Destroying that object destroys its QTimer, and a countdown
// still running then never calls back.
class QtCallTimer : public CallTimer
{
public:
    explicit QtCallTimer(std::function<void()> onTimeout)
    {
        _timer.setSingleShot(true);
        QObject::connect(&_timer, &QTimer::timeout, [onTimeout = std::move(onTimeout)] { onTimeout(); });
    }
    void start(int ms) override { _timer.start(ms); }
    void stop() override { _timer.stop(); }
    bool isActive() const override { return _timer.isActive(); }

private:
    QTimer _timer;
};

class QtCallTimerSource : public CallTimerSource
{
public:
    std::unique_ptr<CallTimer> make(std::function<void()> onTimeout) override
    {
        return std::make_unique<QtCallTimer>(std::move(onTimeout));
    }
};

} // namespace

CallTimerSource &CallTimerSource::qt()
{
    // Built on the first call and shared by all later ones; it holds no state, so sharing it is
    // harmless.
    static QtCallTimerSource source;
    return source;
}
