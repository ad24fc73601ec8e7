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

// The elements of a call. Making each once loads its plugin and sets up its class here, on the
// worker: done by the first call instead, it held the UI thread for 40 to 90 ms.
void loadCallElements()
{
    static const char *const names[] = {
        "webrtcbin", "nicesrc", "nicesink", "dtlssrtpenc", "dtlssrtpdec", "srtpenc", "srtpdec", "rtpbin",
        "opusenc", "opusdec", "rtpopuspay", "rtpopusdepay", "vp8enc", "vp8dec", "rtpvp8pay", "rtpvp8depay",
        "webrtcdsp", "webrtcechoprobe", "audioconvert", "audioresample", "videoconvert", "videoscale",
        "videorate", "capsfilter", "queue", "tee", "volume", "valve", "level", "appsink", "fakesink"};
    for (const char *name : names) {
        if (GstElement *element = gst_element_factory_make(name, nullptr))
            gst_object_unref(element);
    }
}

void initialise()
{
    GError *error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
        const QString detail = error ? QString::fromUtf8(error->message) : QString();
        g_clear_error(&error);
        throw MediaError(QStringLiteral("gstreamer_unavailable"), detail);
    }
    loadCallElements();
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
