// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <utility>

// The inputs a QML page hands a state object. While the page is being built the values only
// land; once it is complete (or for an object made outside QML), every change starts the state
// over with the new values.
class QmlInputs
{
public:
    explicit QmlInputs(std::function<void()> restart)
        : _restart(std::move(restart))
    {
    }

    void classBegin() { _complete = false; }
    void componentComplete()
    {
        _complete = true;
        _restart();
    }
    bool complete() const { return _complete; }

    template <typename Field, typename Value, typename Notify>
    bool set(Field &field, const Value &value, Notify &&notify)
    {
        if (field == value)
            return false;
        field = value;
        std::forward<Notify>(notify)();
        if (_complete)
            _restart();
        return true;
    }

private:
    std::function<void()> _restart;
    bool _complete = true;
};
