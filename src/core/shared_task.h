// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/completion.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>

// One running operation that many can wait for. A QCoro task hands its value to one awaiter
// only (it is moved out), so an operation shared by several callers runs under a SharedTask:
// every wait() gives a copy of the value or the same exception, also after it has ended.
// Copies of a SharedTask share the operation. Dropping every copy does not stop it.
template<typename T>
class SharedTask
{
public:
    SharedTask() = default;
    explicit SharedTask(QCoro::Task<T> task) : _outcome(std::make_shared<Completion<T>>())
    {
        // The settling task frees itself when the operation ends.
        settleWith(_outcome, std::move(task));
    }

    bool isValid() const { return bool(_outcome); }
    bool isDone() const { return _outcome && _outcome->isSettled(); }
    QCoro::Task<T> wait() const { return copyWhenSettled(_outcome); }

private:
    std::shared_ptr<Completion<T>> _outcome;
};

// At most one running operation per key: a caller that asks for a key already running joins
// that run instead of starting another. The entry goes when the run ends, successfully or not,
// before any waiter is woken, so a waiter that asks again starts a fresh run. The factory is
// kept alive until its task ends; name a capturing one before awaiting run() (GCC 12 destroys
// the captures of a lambda written inside a co_await expression twice). Destroying the map
// leaves running operations to finish; their waiters still get the outcome.
template<typename Key, typename T>
class SingleFlight
{
public:
    SingleFlight() = default;
    SingleFlight(const SingleFlight &) = delete;
    SingleFlight &operator=(const SingleFlight &) = delete;

    template<typename Factory>
    QCoro::Task<T> run(const Key &key, Factory factory)
    {
        if (const auto found = _state->entries.find(key); found != _state->entries.end())
            return found->second.task.wait();
        const std::uint64_t id = ++_state->lastId;
        SharedTask<T> shared(tracked(_state, key, id, std::function<QCoro::Task<T>()>(std::move(factory))));
        // A run that ended at once has already found nothing to remove.
        if (!shared.isDone())
            _state->entries.emplace(key, Entry{shared, id});
        return shared.wait();
    }

    bool isRunning(const Key &key) const { return _state->entries.count(key) != 0; }
    std::size_t runningCount() const { return _state->entries.size(); }

private:
    struct Entry
    {
        SharedTask<T> task;
        std::uint64_t id;
    };

    struct State
    {
        std::map<Key, Entry> entries;
        std::uint64_t lastId = 0;
    };

    class RemoveWhenDone
    {
    public:
        RemoveWhenDone(std::weak_ptr<State> state, const Key &key, std::uint64_t id)
            : _state(std::move(state)), _key(key), _id(id)
        {
        }
        ~RemoveWhenDone()
        {
            if (const auto state = _state.lock()) {
                const auto found = state->entries.find(_key);
                if (found != state->entries.end() && found->second.id == _id)
                    state->entries.erase(found);
            }
        }
        RemoveWhenDone(const RemoveWhenDone &) = delete;
        RemoveWhenDone &operator=(const RemoveWhenDone &) = delete;

    private:
        std::weak_ptr<State> _state;
        Key _key;
        std::uint64_t _id;
    };

    static QCoro::Task<T> tracked(std::weak_ptr<State> state, Key key, std::uint64_t id,
                                  std::function<QCoro::Task<T>()> factory)
    {
        // Destroyed when the body ends, by value or by exception, which is before the
        // SharedTask above settles and wakes anyone.
        const RemoveWhenDone remove(std::move(state), key, id);
        co_return co_await factory();
    }

    std::shared_ptr<State> _state = std::make_shared<State>();
};
