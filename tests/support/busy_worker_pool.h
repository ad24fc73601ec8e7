// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSemaphore>
#include <QThreadPool>

#include <memory>

// Holds every thread of the pool that worker::run hands its work to, until release() or the
// end of the scope. Work sent to the worker waits meanwhile, while the caller's event loop
// goes on turning: a test can show that a result did not come from the calling thread, without
// measuring time.
class BusyWorkerPool
{
public:
    BusyWorkerPool() : _state(std::make_shared<State>())
    {
        QThreadPool &pool = *QThreadPool::globalInstance();
        _threads = pool.maxThreadCount();
        for (int i = 0; i < _threads; ++i) {
            // The state is shared: a thread may still be leaving acquire() when this ends.
            pool.start([state = _state] {
                state->started.release();
                state->released.acquire();
            });
        }
        _state->started.acquire(_threads);
    }
    ~BusyWorkerPool() { release(); }
    BusyWorkerPool(const BusyWorkerPool &) = delete;
    BusyWorkerPool &operator=(const BusyWorkerPool &) = delete;

    void release()
    {
        if (_threads > 0)
            _state->released.release(_threads);
        _threads = 0;
    }

private:
    struct State
    {
        QSemaphore started;
        QSemaphore released;
    };
    std::shared_ptr<State> _state;
    int _threads = 0;
};
