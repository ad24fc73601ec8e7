// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/gst_audio_recorder.h"

#include "core/completion.h"
#include "core/detach.h"
#include "core/worker.h"
#include "media/bus_bridge.h"
#include "media/device_finder.h"
#include "media/gst_runtime.h"
#include "media/level_reading.h"
#include "media/media_error.h"
#include "media/ui_mailbox.h"

#include <QDebug>
#include <QFile>
#include <QObject>
#include <QTimer>

#include <gst/gst.h>

#include <atomic>
#include <chrono>

namespace media {

namespace {

// Records a voice note through one GStreamer pipeline, from microphone through level meter and AAC
// encoder to an MP4 file. start builds it on a worker with launch; bus messages come back through
// the mailbox to Session::handle, which reports levels and completes the wait in stop. The Session
// is shared by the recorder and its running coroutines, so a start or stop can finish after the
// recorder is gone. Whoever takes the session's pipeline must unbridge it before releasing it.
constexpr GstClockTime startTimeout = 5 * GST_SECOND;
// How long stop waits for the file to be completed before it reports a failure.
constexpr int endOfStreamTimeoutMs = 5000;

using EncoderClock = std::shared_ptr<std::atomic<int64_t>>;

GstElement *parsedBin(const QString &description)
{
    GError *error = nullptr;
    GstElement *bin = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &error);
    // Copied out first, since clearing the error frees its message.
    const QString detail = error ? QString::fromUtf8(error->message) : QString();
    g_clear_error(&error);
    if (!bin)
        throw MediaError(QStringLiteral("recording_failed"), detail);
    return bin;
}

// Unlike a described source, a device may be missing; that throws no_microphone instead of trying
// a default input.
GstElement *microphone(const MediaSources &sources)
{
    if (!sources.audioSource.isEmpty())
        return parsedBin(sources.audioSource);
    if (GstElement *device = firstDeviceSource("Audio/Source")) {
        // A note needs no 10 ms capture chunks: 20 ms halves the work per second of every
        // element down the line.
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(device), "latency-time"))
            g_object_set(device, "latency-time", gint64(20000), nullptr);
        return device;
    }
    throw MediaError(QStringLiteral("no_microphone"));
}

// Runs on a streaming thread, hence the atomic. Removing itself after one buffer keeps the first
// time and has GStreamer call forgetEncoderClock.
GstPadProbeReturn noteFirstBuffer(GstPad *, GstPadProbeInfo *, gpointer data)
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    (*static_cast<EncoderClock *>(data))->store(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    return GST_PAD_PROBE_REMOVE;
}

void forgetEncoderClock(gpointer data)
{
    delete static_cast<EncoderClock *>(data);
}

void releasePipeline(GstElement *pipeline)
{
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}

// Loads the plugins ahead of time so that the first launch need not. A missing one is skipped
// here; launch then fails when it parses the description.
void loadRecordingPlugins()
{
    for (const char *name : { GstAudioRecorder::aacEncoder(), "mp4mux", "level", "audioresample", "audioconvert", "filesink" }) {
        GstElementFactory *factory = gst_element_factory_find(name);
        if (!factory)
            continue;
        // Loading returns a reference of its own, so both it and the factory's are released.
        if (GstPluginFeature *loaded = gst_plugin_feature_load(GST_PLUGIN_FEATURE(factory)))
            gst_object_unref(loaded);
        gst_object_unref(factory);
    }
}

bool hasMicrophone(MediaSources sources)
{
    return !sources.audioSource.isEmpty() || hasDevice("Audio/Source");
}

} // namespace

struct GstAudioRecorder::Session
{
    Session() : mailbox(std::make_shared<UiMailbox>(&context)) { }
    // Runs when the last holder lets go. The state change may block and a destructor cannot await,
    // so the release is detached to a worker.
    ~Session()
    {
        mailbox->close();
        if (GstElement *running = std::exchange(pipeline, nullptr)) {
            unbridgeBus(running);
            detach(worker::run(&releasePipeline, running));
        }
    }

    QObject context; // where bus messages arrive
    std::shared_ptr<UiMailbox> mailbox;
    GstElement *pipeline = nullptr;
    QString path;
    LevelHandler onLevel;
    // Set by the recorder's destructor, read by start when its launch completes.
    bool ownerGone = false;
    bool failed = false; // an error stopped the stream: no end of stream will come
    // Null until stop begins to wait; an end of stream before that is ignored.
    std::shared_ptr<Completion<void>> endOfStream;
    // 0 until the first buffer reaches the encoder. The probe shares it, so it may outlive the
    // session.
    EncoderClock firstAtEncoder = std::make_shared<std::atomic<int64_t>>(0);

    void handle(GstMessage *message)
    {
        if (const GstStructure *level = levelStructure(message)) {
            if (onLevel)
                onLevel(levelPeakDbfs(level));
            return;
        }
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS && endOfStream) {
            endOfStream->setValue();
        } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            const QString text = messageText(message);
            qDebug().noquote() << "media: voice recorder:" << text;
            failed = true;
            // Ends a waiting stop at once with the error's text, instead of letting it run into
            // the timeout.
            if (endOfStream)
                endOfStream->setException(std::make_exception_ptr(MediaError(QStringLiteral("recording_failed"), text)));
        }
    }
};

namespace {

// All that the worker needs, held by value, so launch does not touch the recorder or its session.
struct Launch
{
    MediaSources sources;
    QString path;
    EncoderClock firstAtEncoder;
    std::shared_ptr<UiMailbox> mailbox;
    std::function<void(GstMessage *)> handler;
};

// On a worker: opening a device and its first state change may block.
GstElement *launch(Launch what)
{
    GstElement *pipeline = newPipeline("voice-note");
    try {
        GstElement *source = microphone(what.sources);
        gst_bin_add(GST_BIN(pipeline), source);
        // No webrtcdsp here: gain, echo and noise processing stay off. The level is taken on
        // float samples, which keep the input's peak as it is.
        GstElement *tail = parsedBin(QStringLiteral("audioconvert ! audioresample ! capsfilter caps=\"audio/x-raw,format=F32LE,rate=44100,channels=1\" ! "
                                                    "level interval=60000000 post-messages=true ! audioconvert ! "
                                                    "%1 name=encoder ! mp4mux ! filesink name=file")
                                         .arg(GstAudioRecorder::aacEncoderDescription()));
        gst_bin_add(GST_BIN(pipeline), tail);
        if (!gst_element_link(source, tail))
            throw MediaError(QStringLiteral("recording_failed"), QStringLiteral("the input does not link"));
        GstElement *file = gst_bin_get_by_name(GST_BIN(tail), "file");
        // Set before the pipeline starts, as filesink opens its file on the way up. encodeName
        // gives the path in the file system's encoding.
        g_object_set(file, "location", QFile::encodeName(what.path).constData(), nullptr);
        gst_object_unref(file);
        GstElement *encoder = gst_bin_get_by_name(GST_BIN(tail), "encoder");
        GstPad *encoderInput = gst_element_get_static_pad(encoder, "sink");
        // The probe holds its own reference to the shared time until it is removed.
        gst_pad_add_probe(encoderInput, GST_PAD_PROBE_TYPE_BUFFER, &noteFirstBuffer, new EncoderClock(what.firstAtEncoder),
                          &forgetEncoderClock);
        gst_object_unref(encoderInput);
        gst_object_unref(encoder);
        // Bridged before the start, so an error during it already reaches the session and its log
        // line.
        bridgeBus(pipeline, what.mailbox, std::move(what.handler));
        if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE
            || gst_element_get_state(pipeline, nullptr, nullptr, startTimeout) == GST_STATE_CHANGE_FAILURE)
            throw MediaError(QStringLiteral("recording_failed"), QStringLiteral("the pipeline does not start"));
    } catch (...) {
        // Also reached when the bridge was not yet set, where removing it changes nothing.
        unbridgeBus(pipeline);
        releasePipeline(pipeline);
        // filesink may already have created the file, so a failed start removes it.
        QFile::remove(what.path);
        throw;
    }
    return pipeline;
}

} // namespace

GstAudioRecorder::GstAudioRecorder(MediaSources sources) : _sources(std::move(sources)), _session(std::make_shared<Session>()) { }

GstAudioRecorder::~GstAudioRecorder()
{
    // A start or stop still running keeps the session and finishes on its own.
    _session->ownerGone = true;
    // A session kept by a running coroutine must not report levels to an owner that is gone.
    _session->onLevel = nullptr;
}

const char *GstAudioRecorder::aacEncoder()
{
    GstElementFactory *libav = gst_element_factory_find("avenc_aac");
    if (!libav)
        return "voaacenc";
    gst_object_unref(libav);
    return "avenc_aac";
}

// Both encoders take the bitrate, but aac-coder belongs to avenc_aac, and an unknown property
// would make the description fail to parse.
QString GstAudioRecorder::aacEncoderDescription()
{
    const QLatin1String encoder(aacEncoder());
    if (encoder == QLatin1String("avenc_aac"))
        return QStringLiteral("avenc_aac aac-coder=fast bitrate=64000");
    return encoder + QStringLiteral(" bitrate=64000");
}

QCoro::Task<void> GstAudioRecorder::prepare()
{
    co_await ensureStarted();
    co_await worker::run(&loadRecordingPlugins);
}

QCoro::Task<bool> GstAudioRecorder::hasPermission()
{
    // Copied before the first suspension, so the rest does not depend on the recorder.
    const MediaSources sources = _sources;
    co_await ensureStarted();
    const bool found = co_await worker::run(&hasMicrophone, sources);
    co_return found;
}

QCoro::Task<void> GstAudioRecorder::start(QString path, LevelHandler onLevel)
{
    const std::shared_ptr<Session> session = _session;
    Launch what { _sources, path, session->firstAtEncoder, session->mailbox, {} };
    // Weak, because the session owns the pipeline, whose bus holds this handler: a strong pointer
    // would close a circle and the session would never end.
    const std::weak_ptr<Session> weak = session;
    what.handler = [weak](GstMessage *message) {
        if (const auto alive = weak.lock())
            alive->handle(message);
    };
    session->path = path;
    session->onLevel = std::move(onLevel);
    co_await ensureStarted();
    GstElement *pipeline = co_await worker::run(&launch, std::move(what));
    session->pipeline = pipeline;
    if (session->ownerGone) {
        // Nobody holds this recording any more: the session's end releases it.
        QFile::remove(path);
    }
}

void GstAudioRecorder::stopLevels()
{
    _session->onLevel = nullptr;
}

// Without finalise the pipeline is torn down at once. With it, an end of stream is sent and
// awaited first, so that mp4mux can write its index. The input is released in both cases, before
// any failure is thrown.
QCoro::Task<QString> GstAudioRecorder::stop(bool finalise)
{
    const std::shared_ptr<Session> session = _session;
    session->onLevel = nullptr;
    GstElement *pipeline = session->pipeline;
    if (!pipeline)
        co_return QString(session->path); // a copy: co_return moves from an lvalue
    std::exception_ptr failure;
    // After an error no end of stream arrives, so waiting would just use up the 5 s.
    if (finalise && session->failed) {
        failure = std::make_exception_ptr(MediaError(QStringLiteral("recording_failed"), QStringLiteral("the input failed")));
    } else if (finalise) {
        auto ended = std::make_shared<Completion<void>>();
        // Must be in place before the event is sent, or handle would ignore the answer.
        session->endOfStream = ended;
        // The session's context owns the timer, so it goes with the session; the lambda holds the
        // completion itself.
        QTimer::singleShot(endOfStreamTimeoutMs, &session->context, [ended] {
            ended->setException(std::make_exception_ptr(MediaError(QStringLiteral("recording_failed"), QStringLiteral("no end of stream"))));
        });
        gst_element_send_event(pipeline, gst_event_new_eos());
        co_await ended->ready();
        try {
            // Rethrows the timeout or stream error, if that is how the wait ended.
            ended->copy();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Cleared before the await, so that neither a second stop nor the session's destructor
    // releases the same pipeline again.
    session->pipeline = nullptr;
    unbridgeBus(pipeline);
    // Awaited because going to NULL closes the file: the path is handed out after that.
    co_await worker::run(&releasePipeline, pipeline);
    if (failure)
        std::rethrow_exception(failure);
    co_return QString(session->path); // a copy: co_return moves from an lvalue
}

// Steady-clock nanoseconds, comparable only with other readings of that clock; 0 means no audio
// has reached the encoder yet.
int64_t GstAudioRecorder::firstAudioAtEncoderNs() const
{
    return _session->firstAtEncoder->load();
}

} // namespace media
