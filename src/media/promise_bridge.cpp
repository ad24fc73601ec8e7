// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/promise_bridge.h"

#include "core/completion.h"
#include "media/media_error.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <algorithm>

namespace media {

namespace {

// Lets a coroutine on the UI thread await a GStreamer promise. awaitPromise creates the promise,
// hands it to start() and suspends; whichever thread settles it runs onPromiseChanged, which
// copies the outcome into a Reply and queues it to the UI thread, where the Completion resumes the
// coroutine. If a PendingPromises is passed, it holds a reference meanwhile, so interruptAll can
// settle the promise early and still wake the awaiter.
struct Reply
{
    GstPromiseResult result = GST_PROMISE_RESULT_PENDING;
    std::shared_ptr<GstStructure> structure;
};

// Owned by the promise, which deletes it through freeState. The shared pointers keep the
// completion and the list valid even if the owner is destroyed before the reply.
struct PromiseState
{
    std::shared_ptr<Completion<Reply>> done;
    std::shared_ptr<PendingPromises> pending;
};

// Any thread: GStreamer calls it when the promise is replied, interrupted or expired.
void onPromiseChanged(GstPromise *promise, gpointer data)
{
    auto *state = static_cast<PromiseState *>(data);
    if (state->pending)
        state->pending->remove(promise);
    Reply reply;
    reply.result = gst_promise_wait(promise); // settled already: does not block
    // The reply belongs to the promise, so a copy travels to the UI thread.
    if (reply.result == GST_PROMISE_RESULT_REPLIED) {
        if (const GstStructure *structure = gst_promise_get_reply(promise))
            reply.structure.reset(gst_structure_copy(structure), &gst_structure_free);
    }
    // To the application object, which outlives every owner: the awaiter must resume even when
    // its owner is gone, and it checks the owner itself.
    const auto done = state->done;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [done, reply] { done->setValue(reply); },
                              Qt::QueuedConnection);
}

void freeState(gpointer data)
{
    delete static_cast<PromiseState *>(data);
}

// An empty result counts as success in awaitPromise. An "error" field without a GError therefore
// still yields the text "error".
QString replyError(const GstStructure *structure)
{
    if (!structure || !gst_structure_has_field(structure, "error"))
        return {};
    GError *error = nullptr;
    gst_structure_get(structure, "error", G_TYPE_ERROR, &error, nullptr);
    QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("error");
    g_clear_error(&error);
    return text;
}

} // namespace

PendingPromises::~PendingPromises()
{
    for (GstPromise *promise : _promises)
        gst_promise_unref(promise);
}

void PendingPromises::add(GstPromise *promise)
{
    const std::lock_guard lock(_mutex);
    _promises.push_back(gst_promise_ref(promise));
}

void PendingPromises::remove(GstPromise *promise)
{
    GstPromise *found = nullptr;
    {
        const std::lock_guard lock(_mutex);
        const auto at = std::find(_promises.begin(), _promises.end(), promise);
        if (at == _promises.end())
            return;
        found = *at;
        _promises.erase(at);
    }
    // Released outside the lock: the last reference takes the PromiseState with it, and that may
    // release this very object, mutex included.
    gst_promise_unref(found);
}

void PendingPromises::interruptAll()
{
    std::vector<GstPromise *> promises;
    {
        const std::lock_guard lock(_mutex);
        promises.swap(_promises);
    }
    // Outside the lock: interrupting calls the change function, which removes (finding nothing).
    for (GstPromise *promise : promises) {
        gst_promise_interrupt(promise);
        gst_promise_unref(promise);
    }
}

QCoro::Task<StructurePtr> awaitPromise(QObject *owner, std::shared_ptr<PendingPromises> pending,
                                       std::function<void(GstPromise *)> start)
{
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        throw MediaError(QStringLiteral("promise_off_ui_thread"));
    const QPointer<QObject> guard(owner);
    auto done = std::make_shared<Completion<Reply>>();
    GstPromise *promise = gst_promise_new_with_change_func(&onPromiseChanged, new PromiseState { done, pending }, &freeState);
    // Must precede start(), which may settle the promise before returning; added afterwards, a
    // settled promise would stay in the list.
    if (pending)
        pending->add(promise);
    start(promise);
    // Drops the creation reference, so whatever start() gave the promise to needs its own until it
    // replies.
    gst_promise_unref(promise);

    co_await done->ready();
    const Reply reply = done->take();
    // Checked before the result: once the owner is gone, even a good reply is discarded. A null
    // owner ends here too.
    if (!guard)
        throw MediaError(QStringLiteral("gone"));
    switch (reply.result) {
    case GST_PROMISE_RESULT_INTERRUPTED:
        throw MediaError(QStringLiteral("promise_interrupted"));
    case GST_PROMISE_RESULT_EXPIRED:
        throw MediaError(QStringLiteral("promise_expired"));
    default:
        break;
    }
    if (const QString error = replyError(reply.structure.get()); !error.isEmpty())
        throw MediaError(QStringLiteral("refused"), error);
    co_return StructurePtr(reply.structure ? gst_structure_copy(reply.structure.get()) : nullptr);
}

} // namespace media
