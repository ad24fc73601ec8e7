// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/gst_runtime.h"

#include "core/completion.h"
#include "core/detach.h"
#include "core/worker.h"
#include "media/media_error.h"

#include <gst/gst.h>

#include <atomic>
#include <memory>

namespace media {

namespace {

std::atomic<int> pipelineCount { 0 };
std::atomic<bool> initialised { false };

void initialise()
{
    GError *error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
        const QString detail = error ? QString::fromUtf8(error->message) : QString();
        g_clear_error(&error);
        throw MediaError(QStringLiteral("gstreamer_unavailable"), detail);
    }
    initialised = true;
}

void forgetPipeline(gpointer, GObject *)
{
    --pipelineCount;
}

} // namespace

QCoro::Task<void> ensureStarted()
{
    // Touched on the UI thread only.
    static std::shared_ptr<Completion<void>> start;
    if (!start) {
        start = std::make_shared<Completion<void>>();
        detach(settleWith(start, worker::run(&initialise)));
    }
    co_await copyWhenSettled(start);
}

bool started()
{
    return initialised;
}

GstElement *newPipeline(const char *name)
{
    GstElement *pipeline = gst_pipeline_new(name);
    ++pipelineCount;
    g_object_weak_ref(G_OBJECT(pipeline), &forgetPipeline, nullptr);
    return pipeline;
}

int livePipelines()
{
    return pipelineCount;
}

} // namespace media
