// SPDX-License-Identifier: GPL-3.0-or-later
#include "view_timer.h"

#include <QTimer>

namespace {

// Implements the view timers over QTimer. The factory hands out an owned timer per call, which
// stays idle until start().
class QtViewTimer final : public ViewTimer
{
public:
    QtViewTimer(bool periodic, std::function<void()> onTimeout)
    {
        _timer.setSingleShot(!periodic);
        // Qt's default coarse timers may be about 5% off.
        _timer.setTimerType(Qt::PreciseTimer);
        // The connection ends with _timer, so destroying this object also stops the callback.
        QObject::connect(&_timer, &QTimer::timeout, [callback = std::move(onTimeout)] { callback(); });
    }
    void start(int ms) override { _timer.start(ms); }
    void stop() override { _timer.stop(); }
    bool isActive() const override { return _timer.isActive(); }

private:
    QTimer _timer;
};

class QtViewTimerFactory final : public ViewTimerFactory
{
public:
    std::unique_ptr<ViewTimer> make(bool periodic, std::function<void()> onTimeout) override
    {
        return std::make_unique<QtViewTimer>(periodic, std::move(onTimeout));
    }
};

} // namespace

ViewTimerFactory &ViewTimerFactory::qt()
{
    // Built on first use and kept until the program ends, so the reference stays valid.
    static QtViewTimerFactory factory;
    return factory;
}
