// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/sample_fanout.h"

#include <gst/app/gstappsink.h>

#include <vector>

namespace media {

namespace {

GstFlowReturn onNewSample(GstAppSink *sink, gpointer data)
{
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_EOS;
    (*static_cast<std::shared_ptr<SampleFanout> *>(data))->deliver(sample);
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

void releaseFanout(gpointer data)
{
    delete static_cast<std::shared_ptr<SampleFanout> *>(data);
}

// Zero samples are silence in every raw audio format this layer uses (S16LE, F32LE).

GstSample *silentCopy(GstSample *sample)
{
    GstBuffer *loud = gst_sample_get_buffer(sample);
    const gsize size = gst_buffer_get_size(loud);
    GstBuffer *quiet = gst_buffer_new_allocate(nullptr, size, nullptr);
    gst_buffer_memset(quiet, 0, 0, size);
    gst_buffer_copy_into(quiet, loud, GST_BUFFER_COPY_METADATA, 0, gsize(-1));
    GstSample *silent = gst_sample_new(quiet, gst_sample_get_caps(sample), gst_sample_get_segment(sample), nullptr);
    gst_buffer_unref(quiet);
    return silent;
}

} // namespace

int SampleFanout::attach(Consumer consumer)
{
    const std::lock_guard lock(_mutex);
    const int id = _nextId++;
    _consumers.emplace(id, std::make_shared<Consumer>(std::move(consumer)));
    return id;
}

void SampleFanout::detach(int id)
{
    const std::lock_guard lock(_mutex);
    _consumers.erase(id);
}

void SampleFanout::deliver(GstSample *sample)
{
    ++_received;
    if (_silenced) {
        if (!_audio)
            return;
        GstSample *silent = silentCopy(sample);
        _deliverToAll(silent);
        gst_sample_unref(silent);
        return;
    }
    _deliverToAll(sample);
}

void SampleFanout::_deliverToAll(GstSample *sample)
{
    // Called outside the lock, so that a consumer may detach itself or another.
    std::vector<std::shared_ptr<Consumer>> consumers;
    {
        const std::lock_guard lock(_mutex);
        for (const auto &[id, consumer] : _consumers)
            consumers.push_back(consumer);
    }
    for (const auto &consumer : consumers)
        (*consumer)(sample);
}

void SampleFanout::listenTo(GstElement *appsink)
{
    GstAppSinkCallbacks callbacks {};
    callbacks.new_sample = &onNewSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks, new std::shared_ptr<SampleFanout>(shared_from_this()),
                               &releaseFanout);
}

} // namespace media
