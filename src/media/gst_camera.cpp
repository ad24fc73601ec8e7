// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/gst_camera.h"

#include "core/completion.h"
#include "core/detach.h"
#include "core/time.h"
#include "core/worker.h"
#include "media/bus_bridge.h"
#include "media/device_finder.h"
#include "media/gst_audio_recorder.h"
#include "media/gst_runtime.h"
#include "media/media_error.h"
#include "media/renderer.h"
#include "media/sample_fanout.h"
#include "media/stream.h"
#include "media/ui_mailbox.h"
#include "media/video_frames.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QVideoSink>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace media {

namespace {

// Upper limit for play() to wait on a state change, in GStreamer's nanoseconds. The next constant
// is in milliseconds because QTimer takes it.
constexpr GstClockTime startTimeout = 5 * GST_SECOND;
constexpr int endOfStreamTimeoutMs = 5000;
const QString syntheticCameraId = QStringLiteral("synthetic");

// Builds a bin from a launch description. TRUE turns its unlinked pads into pads of the bin, which
// is what lets gst_element_link() join it to a neighbour. The message is copied before
// g_clear_error() frees it. Only a null result throws, under the caller's error code. The result
// has no parent yet: gst_bin_add() takes it over.
GstElement *bin(const QString &description, const char *code)
{
    GError *error = nullptr;
    GstElement *made = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &error);
    const QString detail = error ? QString::fromUtf8(error->message) : QString();
    g_clear_error(&error);
    if (!made)
        throw MediaError(QString::fromLatin1(code), detail);
    return made;
}

// Stops the pipeline and drops the caller's reference, so the pointer is dead afterwards. An
// element must be in the NULL state before its last reference goes. Reaching NULL waits for the
// streaming threads and devices, so the coroutines run this on a worker.
void release(GstElement *pipeline)
{
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}

// Sets the pipeline to PLAYING. The first call often reports only that the change goes on
// asynchronously, so gst_element_get_state() waits up to startTimeout for a late failure. Only
// FAILURE throws: a change still under way after that time counts as started. The pipeline stays
// with the caller, who releases it on a throw.
void play(GstElement *pipeline, const char *code)
{
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE
        || gst_element_get_state(pipeline, nullptr, nullptr, startTimeout) == GST_STATE_CHANGE_FAILURE)
        throw MediaError(QString::fromLatin1(code), QStringLiteral("the pipeline does not start"));
}

// The raw size the camera offers nearest to the preset; invalid when it lists none.
QSize nearestRawSize(GstDevice *device, QSize preset)
{
    GstCaps *caps = gst_device_get_caps(device);
    QSize best;
    int bestDistance = INT_MAX;
    // A null caps list skips the loop. Entries that are not raw video, or whose width or height is
    // a range or a list instead of one integer, are passed over by the check below.
    for (guint i = 0; caps && i < gst_caps_get_size(caps); ++i) {
        const GstStructure *s = gst_caps_get_structure(caps, i);
        int width = 0;
        int height = 0;
        if (!gst_structure_has_name(s, "video/x-raw") || !gst_structure_get_int(s, "width", &width)
            || !gst_structure_get_int(s, "height", &height))
            continue;
        // The distance is the sum of both differences. For a preset of 640x480, an offer of
        // 640x360 scores 0 + 120 = 120 and one of 800x600 scores 160 + 120 = 280, so 640x360 wins.
        // On a tie the earlier entry stays, because the comparison is strict.
        const int distance = std::abs(width - preset.width()) + std::abs(height - preset.height());
        if (distance < bestDistance) {
            bestDistance = distance;
            best = QSize(width, height);
        }
    }
    if (caps)
        gst_caps_unref(caps);
    return best;
}

// Moves one stream's samples into an appsrc of the recording, timed from the recording's
// first sample. Camera and microphone share the capture pipeline's clock, so one start keeps
// them in step.
class RecordingInput
{
public:
    // Takes over the caller's reference to the appsrc, which the destructor drops. The start value
    // is shared between the video and the audio input of one recording and holds -1 until a sample
    // sets it.
    RecordingInput(GstElement *appsrc, std::shared_ptr<std::atomic<int64_t>> start) : _appsrc(appsrc), _start(std::move(start)) { }
    ~RecordingInput() { gst_object_unref(_appsrc); }
    RecordingInput(const RecordingInput &) = delete;
    RecordingInput &operator=(const RecordingInput &) = delete;

    void push(GstSample *sample)
    {
        GstBuffer *original = gst_sample_get_buffer(sample);
        // Without a timestamp the buffer cannot be placed on the recording's time line, so it is
        // dropped.
        if (!GST_BUFFER_PTS_IS_VALID(original))
            return;
        const auto pts = int64_t(GST_BUFFER_PTS(original));
        int64_t start = -1;
        // The first sample of either stream swaps -1 for its own time; the exchange is atomic
        // because camera and microphone deliver on different threads. When it fails, the local
        // start receives the stored value. If video starts at 5000 ms, an audio buffer of 4980 ms
        // is dropped, since its time would be negative, and one of 5010 ms is written at 10 ms.
        if (!_start->compare_exchange_strong(start, pts))
            if (pts < start)
                return;
        start = _start->load();
        const std::lock_guard lock(_mutex);
        // The appsrc needs to know the format before its first buffer. The lock makes this happen
        // once and ahead of every push.
        if (!_capsSet) {
            gst_app_src_set_caps(GST_APP_SRC(_appsrc), gst_sample_get_caps(sample));
            _capsSet = true;
        }
        // The sample's buffer is shared with the preview and other consumers, so the new times go
        // on a copy.
        GstBuffer *buffer = gst_buffer_copy(original); // shares the memory
        GST_BUFFER_PTS(buffer) = GstClockTime(pts - start);
        // The old decoding time still counts from the capture's time line and would contradict the
        // shifted timestamp.
        GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
        // The push takes over the reference to the copy, so there is no unref here.
        gst_app_src_push_buffer(GST_APP_SRC(_appsrc), buffer);
    }

    void end() { gst_app_src_end_of_stream(GST_APP_SRC(_appsrc)); }

private:
    GstElement *_appsrc;
    std::shared_ptr<std::atomic<int64_t>> _start;
    std::mutex _mutex;
    bool _capsSet = false;
};

// What openCapture() hands back. The pipeline reference passes to CameraState, which releases it
// in dispose() or in its destructor.
struct Capture
{
    GstElement *pipeline = nullptr;
    std::shared_ptr<SampleFanout> video;
    std::shared_ptr<SampleFanout> audio; // null without a microphone
};

// Everything the worker needs, held by value so that it does not touch the facility while it runs.
// openCapture() drops the device reference on success and on failure.
struct OpenRequest
{
    MediaSources sources;
    GstDevice *device = nullptr; // a reference of its own; null for the synthetic camera
    QSize preset;
    std::shared_ptr<UiMailbox> mailbox;
    std::function<void(GstMessage *)> handler;
};

// With a null device the source comes from the description in the sources, otherwise from the
// chosen device. Either way the caller must add the result to a bin.
GstElement *cameraSource(const OpenRequest &request)
{
    if (!request.device)
        return bin(request.sources.videoSource, "no_camera");
    GstElement *source = gst_device_create_element(request.device, nullptr);
    if (!source)
        throw MediaError(QStringLiteral("capture_failed"), QStringLiteral("the camera gives no element"));
    return source;
}

GstElement *microphoneSource(const MediaSources &sources)
{
    if (!sources.audioSource.isEmpty())
        return bin(sources.audioSource, "capture_failed");
    return firstDeviceSource("Audio/Source");
}

// On a worker: devices may block while they open.
Capture openCapture(OpenRequest request)
{
    Capture capture;
    capture.pipeline = newPipeline("round-camera");
    try {
        GstElement *camera = cameraSource(request);
        gst_bin_add(GST_BIN(capture.pipeline), camera);
        QString videoCaps = QStringLiteral("video/x-raw");
        // Without a listed raw size the caps name only the format, and the camera and the
        // converter agree on a size themselves.
        if (request.device) {
            const QSize size = nearestRawSize(request.device, request.preset);
            if (size.isValid())
                videoCaps += QStringLiteral(",width=%1,height=%2").arg(size.width()).arg(size.height());
        }
        // The appsink hands frames over as they come instead of waiting for the clock
        // (sync=false), and it throws away old frames when more than two wait, so a slow consumer
        // does not build up delay.
        GstElement *videoTail = bin(QStringLiteral("capsfilter caps=\"%1\" ! videoconvert ! capsfilter caps=\"%2\" ! "
                                                   "appsink name=out sync=false drop=true max-buffers=2")
                                        .arg(videoCaps, QLatin1String(rawVideoCaps)),
                                    "capture_failed");
        // Both elements must be in the same pipeline before they can be linked.
        gst_bin_add(GST_BIN(capture.pipeline), videoTail);
        if (!gst_element_link(camera, videoTail))
            throw MediaError(QStringLiteral("capture_failed"), QStringLiteral("the camera does not link"));
        capture.video = std::make_shared<SampleFanout>(false);
        GstElement *videoOut = gst_bin_get_by_name(GST_BIN(videoTail), "out");
        capture.video->listenTo(videoOut);
        // The lookup by name returned a reference of its own; the bin keeps the appsink alive.
        gst_object_unref(videoOut);

        // A null microphone is no error: capture.audio stays null, and later recordings are made
        // without a sound branch.
        if (GstElement *microphone = microphoneSource(request.sources)) {
            gst_bin_add(GST_BIN(capture.pipeline), microphone);
            // The rate is fixed here because the recording's audio branch has no resampler of its
            // own. Unlike the video sink, this appsink has no drop setting, since lost audio
            // buffers would leave gaps.
            GstElement *audioTail = bin(QStringLiteral("audioconvert ! audioresample ! capsfilter caps=\"audio/x-raw,format=S16LE,rate=44100,channels=1\" ! "
                                                       "appsink name=out sync=false"),
                                        "capture_failed");
            gst_bin_add(GST_BIN(capture.pipeline), audioTail);
            if (!gst_element_link(microphone, audioTail))
                throw MediaError(QStringLiteral("capture_failed"), QStringLiteral("the microphone does not link"));
            capture.audio = std::make_shared<SampleFanout>(true);
            GstElement *audioOut = gst_bin_get_by_name(GST_BIN(audioTail), "out");
            capture.audio->listenTo(audioOut);
            gst_object_unref(audioOut);
        }
        // The bus is bridged before the start, so errors raised while the devices open reach the
        // handler too.
        bridgeBus(capture.pipeline, request.mailbox, std::move(request.handler));
        play(capture.pipeline, "capture_failed");
    } catch (...) {
        // Elements already added go with the pipeline, so releasing it undoes every partial stage.
        // The bridge is taken off first, so that messages from the teardown are not forwarded.
        unbridgeBus(capture.pipeline);
        release(capture.pipeline);
        if (request.device)
            gst_object_unref(request.device);
        throw;
    }
    if (request.device)
        gst_object_unref(request.device);
    return capture;
}

struct RecordingRequest
{
    QString path;
    bool withSound = false;
    std::shared_ptr<UiMailbox> mailbox;
    std::function<void(GstMessage *)> handler;
};

struct Recording
{
    GstElement *pipeline = nullptr;
    GstElement *video = nullptr; // the appsrcs, owned references
    GstElement *audio = nullptr;
};

// Builds and starts the encoding pipeline on a worker. Its input is two appsrcs, not devices:
// startRecording() wraps them in RecordingInput and attaches those to the running capture, so the
// preview goes on undisturbed.
Recording openRecording(RecordingRequest request)
{
    Recording recording;
    recording.pipeline = newPipeline("round-note");
    try {
        // format=time matches the nanosecond timestamps RecordingInput sets. The queues give each
        // branch its own threads, because the muxer holds one stream back until the other has
        // data. mp4mux writes its index at the end of the stream, which is why stopRecording()
        // waits for that before the release.
        QString description = QStringLiteral("appsrc name=video format=time ! queue ! videoconvert ! openh264enc bitrate=1000000 ! h264parse ! "
                                             "queue ! mp4mux name=mux ! filesink name=file");
        // The leading space starts a second chain in the same description, and "mux." links its
        // end to the muxer named above.
        if (request.withSound)
            description += QStringLiteral(" appsrc name=audio format=time ! queue ! audioconvert ! %1 ! queue ! mux.")
                               .arg(GstAudioRecorder::aacEncoderDescription());
        GstElement *graph = bin(description, "recording_failed");
        gst_bin_add(GST_BIN(recording.pipeline), graph);
        GstElement *file = gst_bin_get_by_name(GST_BIN(graph), "file");
        // The path is set as a property, so spaces and quotes in it never pass through the
        // description's parser. The encoded name lives until the call ends, and the property keeps
        // its own copy.
        g_object_set(file, "location", QFile::encodeName(request.path).constData(), nullptr);
        gst_object_unref(file);
        recording.video = gst_bin_get_by_name(GST_BIN(graph), "video");
        if (request.withSound)
            recording.audio = gst_bin_get_by_name(GST_BIN(graph), "audio");
        bridgeBus(recording.pipeline, request.mailbox, std::move(request.handler));
        play(recording.pipeline, "recording_failed");
    } catch (...) {
        unbridgeBus(recording.pipeline);
        // The two appsrc references are separate from the pipeline's, so they are dropped by
        // themselves. They are still null if the failure came before the lookup.
        if (recording.video)
            gst_object_unref(recording.video);
        if (recording.audio)
            gst_object_unref(recording.audio);
        release(recording.pipeline);
        // The file sink may have created the file already; it is removed after the release has
        // closed it.
        QFile::remove(request.path);
        throw;
    }
    return recording;
}

// The camera's frames as a track, so that the layer's renderer shows them.
class PreviewTrack final : public webrtc::MediaTrack, public SampleSource
{
public:
    // Only lends the capture's frames to the renderer. Stopping or disabling the track does
    // nothing, because the pipeline belongs to CameraState.
    explicit PreviewTrack(std::shared_ptr<SampleFanout> samples) : _samples(std::move(samples)) { }
    webrtc::TrackKind kind() const override { return webrtc::TrackKind::Video; }
    bool enabled() const override { return true; }
    void setEnabled(bool) override { }
    QCoro::Task<void> stop() override { co_return; }
    QCoro::Task<void> switchCamera() override { co_return; }
    std::shared_ptr<SampleFanout> samples() const override { return _samples; }

private:
    std::shared_ptr<SampleFanout> _samples;
};

// Everything of one open camera that its coroutines and GStreamer's threads share. Lives on
// the thread that opened the camera and dies there.
struct CameraState
{
    // The mailbox receives the address of context, so context must stay declared before it.
    CameraState() : mailbox(std::make_shared<UiMailbox>(&context)) { }
    ~CameraState()
    {
        // Message delivery and feeding end before the pipelines go. A destructor cannot wait, so
        // the releases run as detached work on a worker. A recording still open here was never
        // finished, so its file is deleted.
        mailbox->close();
        stopFeeding();
        preview.setStream(nullptr);
        if (GstElement *running = std::exchange(recordingPipeline, nullptr)) {
            unbridgeBus(running);
            detach(worker::run(&release, running));
            QFile::remove(recordingPath);
        }
        if (GstElement *running = std::exchange(capture.pipeline, nullptr)) {
            unbridgeBus(running);
            detach(worker::run(&release, running));
        }
    }

    // Detaches both inputs from the capture. 0 means not attached, and the exchange resets it, so
    // stopRecording(), dispose() and the destructor may each call this without a second detach.
    void stopFeeding()
    {
        if (videoConsumer)
            capture.video->detach(std::exchange(videoConsumer, 0));
        if (audioConsumer)
            capture.audio->detach(std::exchange(audioConsumer, 0));
    }

    void handleCapture(GstMessage *message)
    {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
            qDebug().noquote() << "media: camera:" << messageText(message);
    }

    // Turns the recording's bus messages into the result stopRecording() waits for. An error may
    // come while nobody waits: then only the flag remembers it, and the next stopRecording() picks
    // it up.
    void handleRecording(GstMessage *message)
    {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS && endOfStream) {
            endOfStream->setValue();
        } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            const QString text = messageText(message);
            qDebug().noquote() << "media: round note:" << text;
            recordingFailed = true;
            if (endOfStream)
                endOfStream->setException(std::make_exception_ptr(MediaError(QStringLiteral("recording_failed"), text)));
        }
    }

    QObject context;
    std::shared_ptr<UiMailbox> mailbox;
    Capture capture;
    Renderer preview;
    QSize size;
    QString folder;

    GstElement *recordingPipeline = nullptr;
    QString recordingPath;
    std::shared_ptr<RecordingInput> videoInput;
    std::shared_ptr<RecordingInput> audioInput;
    int videoConsumer = 0;
    int audioConsumer = 0;
    // Set only while stopRecording() waits.
    std::shared_ptr<Completion<void>> endOfStream;
    bool recordingFailed = false; // an error stopped the recording: no end of stream will come
};

class GstCameraController final : public CameraController
{
public:
    explicit GstCameraController(std::shared_ptr<CameraState> state) : _state(std::move(state)) { }
    ~GstCameraController() override = default; // the state releases what is still open

    void setPreviewSink(QVideoSink *sink) override { _state->preview.setVideoSink(sink); }
    QSize previewSize() const override { return _state->size; }
    bool isRecording() const override { return _state->recordingPipeline != nullptr; }

    QCoro::Task<void> startRecording() override
    {
        // The local pointer keeps the state alive across the co_await, even if the controller is
        // destroyed meanwhile.
        const std::shared_ptr<CameraState> state = _state;
        if (state->recordingPipeline || !state->capture.pipeline)
            throw MediaError(QStringLiteral("recording_failed"), QStringLiteral("not ready to record"));
        const QString path = QDir(state->folder).filePath(QStringLiteral("cam_%1.mp4").arg(Clock::system().nowMs()));
        // The handler holds a weak pointer, so that it neither prolongs the state's life nor
        // touches it once it is gone.
        const std::weak_ptr<CameraState> weak = state;
        RecordingRequest request { path, state->capture.audio != nullptr, state->mailbox, [weak](GstMessage *message) {
                                      if (const auto alive = weak.lock())
                                          alive->handleRecording(message);
                                  } };
        // If this throws, the state has not been changed, and openRecording() has already cleaned
        // up.
        const Recording recording = co_await worker::run(&openRecording, std::move(request));
        state->recordingPipeline = recording.pipeline;
        state->recordingPath = path;
        // One start value for both inputs is what keeps sound and picture in step; -1 stands for
        // no sample yet.
        const auto start = std::make_shared<std::atomic<int64_t>>(-1);
        state->videoInput = std::make_shared<RecordingInput>(recording.video, start);
        const auto video = state->videoInput;
        state->videoConsumer = state->capture.video->attach([video](GstSample *sample) { video->push(sample); });
        if (recording.audio) {
            state->audioInput = std::make_shared<RecordingInput>(recording.audio, start);
            const auto audio = state->audioInput;
            state->audioConsumer = state->capture.audio->attach([audio](GstSample *sample) { audio->push(sample); });
        }
    }

    QCoro::Task<QString> stopRecording() override
    {
        const std::shared_ptr<CameraState> state = _state;
        // Taken out of the state before the first wait: isRecording() turns false at once, a
        // second stop throws, and neither dispose() nor the destructor can release the same
        // pipeline again.
        GstElement *pipeline = std::exchange(state->recordingPipeline, nullptr);
        if (!pipeline)
            throw MediaError(QStringLiteral("recording_failed"), QStringLiteral("not recording"));
        // Detached before the end is signalled, because an appsrc accepts no buffers after its end
        // of stream.
        state->stopFeeding();
        auto ended = std::make_shared<Completion<void>>();
        // After an earlier error no end of stream will come, so the wait fails at once instead of
        // lasting the full five seconds.
        if (std::exchange(state->recordingFailed, false))
            ended->setException(std::make_exception_ptr(MediaError(QStringLiteral("recording_failed"), QStringLiteral("the recording failed"))));
        // Stored before the inputs end, so that the resulting message finds it.
        state->endOfStream = ended;
        QTimer::singleShot(endOfStreamTimeoutMs, &state->context, [ended] {
            ended->setException(std::make_exception_ptr(MediaError(QStringLiteral("recording_failed"), QStringLiteral("no end of stream"))));
        });
        state->videoInput->end();
        // The muxer finishes only when every input has ended; with the audio left open the wait
        // would run into the timeout.
        if (state->audioInput)
            state->audioInput->end();
        co_await ended->ready();
        // The failure is kept and thrown later, because co_await is not allowed inside a catch
        // block and the pipeline must be released in both cases.
        std::exception_ptr failure;
        try {
            ended->copy();
        } catch (...) {
            failure = std::current_exception();
        }
        state->endOfStream.reset();
        state->videoInput.reset();
        state->audioInput.reset();
        unbridgeBus(pipeline);
        co_await worker::run(&release, pipeline);
        if (failure)
            std::rethrow_exception(failure);
        co_return QString(state->recordingPath); // a copy: co_return moves from an lvalue
    }

    // Shuts the camera down and waits for it, where the destructor would leave the releases to
    // detached work. A running recording is discarded with its file. Each pipeline is taken out of
    // the state before its wait, so a repeated call or the destructor finds nothing to release,
    // and startRecording() refuses from then on.
    QCoro::Task<void> dispose() override
    {
        const std::shared_ptr<CameraState> state = _state;
        state->stopFeeding();
        state->preview.setStream(nullptr);
        state->preview.setVideoSink(nullptr);
        if (GstElement *recording = std::exchange(state->recordingPipeline, nullptr)) {
            unbridgeBus(recording);
            co_await worker::run(&release, recording);
            QFile::remove(state->recordingPath);
        }
        if (GstElement *capture = std::exchange(state->capture.pipeline, nullptr)) {
            unbridgeBus(capture);
            co_await worker::run(&release, capture);
        }
    }

private:
    std::shared_ptr<CameraState> _state;
};

} // namespace

// Owns one reference to each listed device. A position in the list is the camera id that cameras()
// gives out, so ids hold only until the next listing replaces the list.
struct GstCameraFacility::Devices
{
    ~Devices() { clear(); }
    void clear()
    {
        for (GstDevice *device : list)
            gst_object_unref(device);
        list.clear();
    }
    std::vector<GstDevice *> list; // from the last listing
};

namespace {

std::vector<GstDevice *> listCameraDevices()
{
    GstDeviceMonitor *monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
    GList *found = gst_device_monitor_get_devices(monitor);
    std::vector<GstDevice *> devices;
    // Each device gets a reference of its own, because freeing the found list drops the list's
    // references.
    for (GList *item = found; item; item = item->next)
        devices.push_back(GST_DEVICE(gst_object_ref(item->data)));
    g_list_free_full(found, gst_object_unref);
    gst_object_unref(monitor);
    return devices;
}

} // namespace

GstCameraFacility::GstCameraFacility(MediaSources sources) : _sources(std::move(sources)), _devices(std::make_shared<Devices>()) { }

GstCameraFacility::~GstCameraFacility() = default;

QCoro::Task<QList<CameraInfo>> GstCameraFacility::cameras()
{
    if (!_sources.videoSource.isEmpty())
        co_return QList<CameraInfo> { CameraInfo { syntheticCameraId, QStringLiteral("Test camera"), false } };
    // The shared pointer keeps the list valid if the facility is destroyed during the waits below.
    const std::shared_ptr<Devices> devices = _devices;
    co_await ensureStarted();
    std::vector<GstDevice *> found = co_await worker::run(&listCameraDevices);
    devices->clear();
    devices->list = std::move(found);
    QList<CameraInfo> cameras;
    for (size_t i = 0; i < devices->list.size(); ++i) {
        gchar *name = gst_device_get_display_name(devices->list[i]);
        // The id is the index as text, which open() parses back.
        cameras.append(CameraInfo { QString::number(i), QString::fromUtf8(name), false });
        g_free(name);
    }
    co_return cameras;
}

QCoro::Task<std::unique_ptr<CameraController>> GstCameraFacility::open(CameraInfo camera, QSize preset, QString folder)
{
    const MediaSources sources = _sources;
    GstDevice *device = nullptr;
    if (camera.id != syntheticCameraId) {
        bool isIndex = false;
        const qsizetype index = camera.id.toLongLong(&isIndex);
        // With two devices listed, "0" and "1" pass, while "2", "-1" and "front" throw.
        if (!isIndex || index < 0 || size_t(index) >= _devices->list.size())
            throw MediaError(QStringLiteral("no_camera"));
        // The reference is taken before the first wait, because a cameras() call in between would
        // clear the list. openCapture() drops it.
        device = GST_DEVICE(gst_object_ref(_devices->list[size_t(index)]));
    } else if (sources.videoSource.isEmpty()) {
        throw MediaError(QStringLiteral("no_camera"));
    }
    co_await ensureStarted();
    auto state = std::make_shared<CameraState>();
    state->folder = folder;
    const std::weak_ptr<CameraState> weak = state;
    OpenRequest request { sources, device, preset, state->mailbox, [weak](GstMessage *message) {
                             if (const auto alive = weak.lock())
                                 alive->handleCapture(message);
                         } };
    // The worker returns only once the capture has started; a failure passes through to the caller
    // and no controller is made.
    state->capture = co_await worker::run(&openCapture, std::move(request));
    auto stream = std::make_shared<Stream>(QStringLiteral("round-note preview"));
    stream->addTrack(std::make_shared<PreviewTrack>(state->capture.video));
    state->preview.setStream(std::move(stream));
    // A raw pointer, since a shared one inside the state's own connection would keep the state
    // alive for good. The size stays invalid until a frame has been shown in a sink, and
    // previewSize() reports it from then on.
    CameraState *shown = state.get();
    // The renderer belongs to the state: the connection goes with it.
    QObject::connect(&state->preview, &Renderer::frameShown, &state->preview, [shown] {
        if (QVideoSink *sink = shown->preview.videoSink())
            shown->size = sink->videoFrame().size();
    });
    co_return std::make_unique<GstCameraController>(std::move(state));
}

} // namespace media
