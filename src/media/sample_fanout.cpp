// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/sample_fanout.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <cstring>

#include <vector>

namespace media {

namespace {

// Passes each sample of an appsink to the attached consumers, on the thread that delivers it.
// listenTo registers onNewSample, which pulls a sample and calls deliver; deliver substitutes a
// blank copy while silenced, and _deliverToAll calls the consumers. The sample is released after
// that round, so a consumer that needs it longer must take a reference.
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

// A sample of the same size, caps and timing, with zeros for audio (silence in S16LE and
// F32LE alike) and black for I420 video (luma 16, chroma 128).
GstSample *blankCopy(GstSample *sample, bool audio)
{
    GstBuffer *original = gst_sample_get_buffer(sample);
    const gsize size = gst_buffer_get_size(original);
    GstBuffer *blank = gst_buffer_new_allocate(nullptr, size, nullptr);
    GstVideoInfo info;
    GstVideoFrame frame;
    // The order matters: the caps must fill info before its format is read, and mapping comes
    // last. Audio, other video formats and a failed mapping all get plain zeros.
    if (audio || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) || GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_I420
        || !gst_video_frame_map(&frame, &info, blank, GST_MAP_WRITE)) {
        gst_buffer_memset(blank, 0, 0, size);
    } else {
        for (guint plane = 0; plane < GST_VIDEO_FRAME_N_PLANES(&frame); ++plane) {
            // Stride rather than width, so row padding is filled too. An unpadded 640x480 frame
            // gets 307200 luma bytes of 16 and twice 76800 chroma bytes of 128.
            const int bytes = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, plane) * GST_VIDEO_FRAME_COMP_HEIGHT(&frame, plane);
            std::memset(GST_VIDEO_FRAME_PLANE_DATA(&frame, plane), plane == 0 ? 16 : 128, size_t(bytes));
        }
        gst_video_frame_unmap(&frame);
    }
    // Copies flags, timestamps and metas but no memory, so the blank bytes stay.
    gst_buffer_copy_into(blank, original, GST_BUFFER_COPY_METADATA, 0, gsize(-1));
    GstSample *copy = gst_sample_new(blank, gst_sample_get_caps(sample), gst_sample_get_segment(sample), nullptr);
    gst_buffer_unref(blank);
    return copy;
}

} // namespace

int SampleFanout::attach(Consumer consumer)
{
    const std::lock_guard lock(_mutex);
    const int id = _nextId++;
    _consumers.emplace(id, std::make_shared<Consumer>(std::move(consumer)));
    return id;
}

// A round already under way holds its own copy of the list, so the consumer may still be called
// after this returns. An unknown id is ignored.
void SampleFanout::detach(int id)
{
    const std::lock_guard lock(_mutex);
    _consumers.erase(id);
}

void SampleFanout::deliver(GstSample *sample)
{
    if (_silenced) {
        GstSample *blank = blankCopy(sample, _audio);
        _deliverToAll(blank);
        gst_sample_unref(blank);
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
    // shared_from_this needs this object to be owned by a shared_ptr already; otherwise it throws.
    gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks, new std::shared_ptr<SampleFanout>(shared_from_this()),
                               &releaseFanout);
}

} // namespace media
