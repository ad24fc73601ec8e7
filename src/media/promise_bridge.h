// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/gst_ptr.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace media {

// The promises one owner has handed to GStreamer and not yet seen settled, so that closing the
// owner can interrupt them instead of leaving their awaiters suspended for ever.
class PendingPromises
{
public:
    ~PendingPromises();
    void add(GstPromise *promise);
    void remove(GstPromise *promise);
    // Every pending promise reports "interrupted" to its awaiter.
    void interruptAll();

private:
    std::mutex _mutex;
    std::vector<GstPromise *> _promises;
};

// Hands a new promise to start() (which gives it to a GStreamer action) and resumes on the UI
// thread with its reply, which may be null. Throws MediaError: "promise_interrupted",
// "promise_expired", "refused" when the reply carries an error, and "gone" when the owner was
// destroyed before the reply came. Never call it from a GStreamer callback: the reply comes by
// a queued call to the UI thread, so waiting there would wait for ever.
QCoro::Task<StructurePtr> awaitPromise(QObject *owner, std::shared_ptr<PendingPromises> pending,
                                       std::function<void(GstPromise *)> start);

} // namespace media
