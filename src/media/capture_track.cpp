// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/capture_track.h"

#include "core/worker.h"
#include "media/bus_bridge.h"
#include "media/device_finder.h"
#include "media/gst_runtime.h"
#include "media/media_error.h"
#include "media/ui_mailbox.h"
#include "media/video_frames.h"

#include <QDebug>

namespace media {

namespace {

// Runs a microphone or camera pipeline and feeds its samples to a SampleFanout that outlives any
// single pipeline. Opening and switching build the pipeline on a worker in startCapture, then
// _watch adopts it and listens for bus errors. _pipeline is the state the rest turns on: whoever
// exchanges it for null takes over the duty to unbridge and stop that pipeline, so each is
// released once.
constexpr GstClockTime startTimeout = 5 * GST_SECOND;

[[noreturn]] void failCapture(QString detail)
{
    throw MediaError(QStringLiteral("capture_failed"), std::move(detail));
}

GstElement *fromDescription(const QString &description)
{
    GError *error = nullptr;
    // TRUE gives the bin ghost pads for its unlinked ends, which lets startCapture link it like a
    // single element.
    GstElement *bin = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &error);
    if (!bin) {
        const QString detail = error ? QString::fromUtf8(error->message) : QString();
        g_clear_error(&error);
        failCapture(detail);
    }
    g_clear_error(&error);
    return bin;
}

// otherVideoSources count only behind a videoSource; with that empty, the real devices are used.
QStringList describedCameras(const MediaSources &sources)
{
    return sources.videoSource.isEmpty() ? QStringList() : QStringList{sources.videoSource} + sources.otherVideoSources;
}

// On a worker: may probe hardware.
int cameraCount(MediaSources sources)
{
    const QStringList described = describedCameras(sources);
    return described.isEmpty() ? deviceCount("Video/Source") : int(described.size());
}

// A described source goes first, then the device at the index. With no microphone listed, audio
// still tries pulsesrc, while video without a camera throws.
GstElement *sourceElement(webrtc::TrackKind kind, const MediaSources &sources, int camera)
{
    if (kind == webrtc::TrackKind::Audio) {
        if (!sources.audioSource.isEmpty())
            return fromDescription(sources.audioSource);
        if (GstElement *microphone = firstDeviceSource("Audio/Source"))
            return microphone;
        return fromDescription(QStringLiteral("pulsesrc"));
    }
    const QStringList described = describedCameras(sources);
    // An index past the end of the list falls back to the first described source.
    if (!described.isEmpty())
        return fromDescription(described.value(camera, described.first()));
    if (GstElement *device = deviceSource("Video/Source", camera))
        return device;
    throw MediaError(QStringLiteral("no_camera"));
}

QString tailDescription(webrtc::TrackKind kind, const MediaSources &sources, const webrtc::CaptureRequest &request)
{
    if (kind == webrtc::TrackKind::Audio)
        return QStringLiteral("audioconvert ! audioresample ! capsfilter caps=\"audio/x-raw,format=S16LE,rate=48000,channels=1\" ! appsink name=out sync=false");
    // A described source sets its own size; a camera is asked for the ideal one.
    QString caps = QString::fromLatin1(rawVideoCaps);
    if (sources.videoSource.isEmpty()) {
        // Both sides must be set, or the size is left open. A request of 1280, 720 and 30 appends
        // ",width=1280,height=720,framerate=30/1".
        if (request.width > 0 && request.height > 0)
            caps += QStringLiteral(",width=%1,height=%2").arg(request.width).arg(request.height);
        if (request.frameRate > 0)
            caps += QStringLiteral(",framerate=%1/1").arg(request.frameRate);
    }
    // One buffer with drop=true keeps just the newest frame, so a slow reader skips frames instead
    // of falling behind.
    return QStringLiteral("videoconvert ! videoscale ! videorate ! capsfilter caps=\"%1\" ! appsink name=out sync=false drop=true max-buffers=1").arg(caps);
}

// Keeps the first error, usually the cause of those after it, and drains the rest. It relies on
// messages still queueing on the bus, so it has to run before _watch bridges it.
QString firstBusError(GstElement *pipeline)
{
    GstBus *bus = gst_element_get_bus(pipeline);
    QString text;
    while (GstMessage *message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
        if (text.isEmpty())
            text = messageText(message);
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    return text;
}

// On a worker: making a device's element and its first state change may block.
GstElement *startCapture(webrtc::TrackKind kind, MediaSources sources, webrtc::CaptureRequest request,
                         std::shared_ptr<SampleFanout> samples, int camera)
{
    GstElement *pipeline = newPipeline(kind == webrtc::TrackKind::Audio ? "microphone" : "camera");
    try {
        GstElement *source = sourceElement(kind, sources, camera);
        // From here the pipeline owns the source, and unreferencing the pipeline in the catch
        // block frees it. Both parts must be in the pipeline before they can be linked.
        gst_bin_add(GST_BIN(pipeline), source);
        GstElement *tail = fromDescription(tailDescription(kind, sources, request));
        gst_bin_add(GST_BIN(pipeline), tail);
        if (!gst_element_link(source, tail))
            failCapture(QStringLiteral("source does not link"));
        GstElement *sink = gst_bin_get_by_name(GST_BIN(tail), "out");
        // Connected before the pipeline plays, so the first sample is not missed.
        samples->listenTo(sink);
        gst_object_unref(sink);
        // Only an outright failure throws: a source still changing state after 5 s is accepted, as
        // is a live one that reports no preroll. The bus is read here because going to NULL in the
        // catch block flushes it.
        if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE
            || gst_element_get_state(pipeline, nullptr, nullptr, startTimeout) == GST_STATE_CHANGE_FAILURE)
            failCapture(firstBusError(pipeline));
    } catch (...) {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        throw;
    }
    return pipeline;
}

void stopPipeline(GstElement *pipeline)
{
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}

} // namespace

// _context is declared before _mailbox in the class, so it already exists when the mailbox takes
// its address.
CaptureTrack::CaptureTrack(webrtc::TrackKind kind, std::shared_ptr<SampleFanout> samples, MediaSources sources,
                           webrtc::CaptureRequest request)
    : _kind(kind), _samples(std::move(samples)), _sources(std::move(sources)), _request(request),
      _mailbox(std::make_shared<UiMailbox>(&_context))
{
}

QCoro::Task<std::shared_ptr<CaptureTrack>> CaptureTrack::open(webrtc::TrackKind kind, MediaSources sources,
                                                              webrtc::CaptureRequest request)
{
    co_await ensureStarted();
    auto samples = std::make_shared<SampleFanout>(kind == webrtc::TrackKind::Audio);
    GstElement *pipeline = co_await worker::run(&startCapture, kind, sources, request, samples, 0);
    std::shared_ptr<CaptureTrack> track(new CaptureTrack(kind, std::move(samples), std::move(sources), request));
    track->_watch(pipeline);
    co_return track;
}

void CaptureTrack::_watch(GstElement *pipeline)
{
    _pipeline = pipeline;
    // The mailbox delivers to _context, which goes with this track: a message handled here
    // finds it alive.
    bridgeBus(pipeline, _mailbox, [this, pipeline](GstMessage *message) {
        // A message from the previous pipeline may still be queued after a switch; comparing
        // pipelines keeps it from releasing the new one.
        if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR || _pipeline != pipeline)
            return;
        qDebug().noquote() << "media: capture:" << messageText(message);
        // This frees the route that led here, but the posted call holds its own share of the
        // handler, so the lambda outlives its removal.
        _release();
    });
}

// Clearing _alive tells a suspended switchCamera to leave the members alone. The pipeline is then
// stopped on this thread, as a destructor cannot await a worker.
CaptureTrack::~CaptureTrack()
{
    *_alive = false;
    _mailbox->close();
    _release();
}

QCoro::Task<void> CaptureTrack::stop()
{
    // Taken before the first suspension, so stopped() is true at once and a second stop returns
    // early. No member is used after the await.
    GstElement *pipeline = std::exchange(_pipeline, nullptr);
    if (!pipeline)
        co_return;
    unbridgeBus(pipeline);
    co_await worker::run(&stopPipeline, pipeline);
}

QCoro::Task<void> CaptureTrack::switchCamera()
{
    if (_kind != webrtc::TrackKind::Video || !_pipeline || _switching)
        co_return;
    _switching = true;
    // A copy in the coroutine's frame, readable after the track is gone. It has to be checked
    // after every await before a member is touched.
    const std::shared_ptr<bool> alive = _alive;
    std::exception_ptr failure;
    GstElement *next = nullptr;
    int camera = _camera;
    try {
        const int count = co_await worker::run(&cameraCount, _sources);
        if (*alive && count > 1) {
            // Wraps around: with 3 cameras, 2 is followed by 0.
            camera = (_camera + 1) % count;
            // The new camera feeds the same samples: whoever is attached sees it at once.
            next = co_await worker::run(&startCapture, _kind, _sources, _request, _samples, camera);
        }
    } catch (...) {
        // Kept for later, because _switching must be reset before the error leaves; otherwise
        // every later switch would return at once.
        failure = std::current_exception();
    }
    // The track is gone: a pipeline already started has no other owner and is stopped here, and a
    // failure is dropped.
    if (!*alive) {
        if (next)
            co_await worker::run(&stopPipeline, next);
        co_return;
    }
    _switching = false;
    if (failure)
        std::rethrow_exception(failure);
    // Fewer than two cameras, so the current pipeline stays.
    if (!next)
        co_return;
    if (!_pipeline) {
        // Stopped meanwhile.
        co_await worker::run(&stopPipeline, next);
        co_return;
    }
    GstElement *previous = std::exchange(_pipeline, nullptr);
    unbridgeBus(previous);
    // Changed only after the new camera has started, so a failed switch leaves the index on the
    // camera still running.
    _camera = camera;
    _watch(next);
    co_await worker::run(&stopPipeline, previous);
}

// The blocking counterpart of stop, for the destructor and the error handler. It does nothing when
// the pipeline is already taken.
void CaptureTrack::_release()
{
    GstElement *pipeline = std::exchange(_pipeline, nullptr);
    if (!pipeline)
        return;
    unbridgeBus(pipeline);
    stopPipeline(pipeline);
}

} // namespace media
