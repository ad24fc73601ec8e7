// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

// Tells a suspended member coroutine whether its object still wants it to go on. A member
// coroutine takes a token before its first co_await and checks it after every one: the token
// turns false when the object is destroyed or retired (disposed), and then the coroutine must
// not touch the object. For a QObject, QPointer does the same for destruction alone.
class LifetimeGuard
{
public:
    class Token
    {
    public:
        bool alive() const
        {
            const auto flag = _flag.lock();
            return flag && *flag;
        }
        explicit operator bool() const { return alive(); }

    private:
        friend class LifetimeGuard;
        explicit Token(std::weak_ptr<const bool> flag) : _flag(std::move(flag)) { }
        std::weak_ptr<const bool> _flag;
    };

    LifetimeGuard() = default;
    LifetimeGuard(const LifetimeGuard &) = delete;
    LifetimeGuard &operator=(const LifetimeGuard &) = delete;

    Token token() const { return Token(_flag); }
    // From now on every token reads false, as if the object were gone.
    void retire() { *_flag = false; }
    bool retired() const { return !*_flag; }

private:
    std::shared_ptr<bool> _flag = std::make_shared<bool>(true);
};
