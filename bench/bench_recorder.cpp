// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/time.h"
#include "media/gst_audio_recorder.h"
#include "media/gst_camera.h"
#include "media/gst_runtime.h"
#include "media/task_result.h"
#include "notes/round_recorder.h"
#include "notes/voice_recorder.h"
#include "workspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <functional>

// The recorders on GStreamer's test sources: a live sine for the microphone, moving colour
// bars at 640x480 and 30 fps for the camera. The synthetic sources' own work counts in the CPU
// figures, so a real device costs a little less.
namespace {

constexpr qint64 giveUpMs = 90'000;

// Turns the event loop until done() holds, looking at least every wakeMs; false when it never
// did. Short for the latencies; long for the CPU figures, so that the looking costs nothing.
bool settles(const std::function<bool()> &done, int wakeMs = 2)
{
    QElapsedTimer waited;
    waited.start();
    QTimer wake; // keeps WaitForMoreEvents from sleeping past a change
    wake.start(wakeMs);
    while (!done() && waited.elapsed() < giveUpMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

int64_t steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double processCpuSeconds()
{
    timespec spent {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spent);
    return double(spent.tv_sec) + double(spent.tv_nsec) / 1e9;
}

// The process's CPU time while the event loop turns until done(), as a share of one core.
double coreShareUntil(const std::function<bool()> &done)
{
    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = processCpuSeconds();
    settles(done, 100);
    return (processCpuSeconds() - cpuBefore) / (double(wall.nsecsElapsed()) / 1e9);
}

media::MediaSources tone()
{
    media::MediaSources sources;
    // 20 ms chunks, as the recorder asks of a microphone.
    sources.audioSource = QStringLiteral("audiotestsrc is-live=true wave=sine freq=441 volume=0.0562342 samplesperbuffer=882");
    return sources;
}

media::MediaSources camera()
{
    media::MediaSources sources = tone();
    sources.videoSource = QStringLiteral("videotestsrc is-live=true pattern=ball ! capsfilter caps=\"video/x-raw,width=640,height=480,framerate=30/1\"");
    return sources;
}

// Recordings go to a scratch folder of the build tree, never the system's temporary folder.
void useScratchTemp()
{
    static const QByteArray folder = QFile::encodeName(bench::scratchDir(QStringLiteral("recorder")));
    qputenv("TMPDIR", folder);
}

// From the press (the recorder's start) to the first audio at the AAC encoder's input, with the
// plugins loaded as the chat screen loads them when it opens.
void holdToAudioAtTheEncoder(benchmark::State &state)
{
    resultOf(media::GstAudioRecorder::prepare());
    useScratchTemp();
    for (auto _ : state) {
        auto *audio = new media::GstAudioRecorder(tone());
        notes::VoiceRecorder recorder(std::unique_ptr<media::AudioRecorder>(audio), Clock::system());
        const int64_t pressed = steadyNs();
        const bool started = resultOf(recorder.start());
        const int64_t startedAt = steadyNs();
        if (!started || !settles([audio] { return audio->firstAudioAtEncoderNs() != 0; })) {
            state.SkipWithError("no audio reached the encoder");
            break;
        }
        state.SetIterationTime(double(audio->firstAudioAtEncoderNs() - pressed) / 1e9);
        state.counters["started_ms"] = double(startedAt - pressed) / 1e6;
        resultOf(recorder.cancel());
        recorder.dispose();
        settles([] { return media::livePipelines() == 0; });
    }
}
BENCHMARK(holdToAudioAtTheEncoder)->Name("recorder/holdToAudioAtTheEncoder")->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// A voice note of a minute (two seconds at the tiny size): the CPU it takes while recording, as
// a share of one core, and the time from the release to the finished file.
void voiceNote(benchmark::State &state)
{
    resultOf(media::ensureStarted());
    useScratchTemp();
    const qint64 lengthMs = std::string_view(bench::scale().name) == "tiny" ? 2000 : 60'000;
    for (auto _ : state) {
        notes::VoiceRecorder recorder(std::make_unique<media::GstAudioRecorder>(tone()), Clock::system());
        if (!resultOf(recorder.start())) {
            state.SkipWithError("the recorder did not start");
            break;
        }
        const double share = coreShareUntil([&recorder, lengthMs] { return recorder.elapsedMs() >= lengthMs; });
        const int64_t released = steadyNs();
        const std::optional<PickedFile> note = resultOf(recorder.finish());
        state.SetIterationTime(double(steadyNs() - released) / 1e9);
        recorder.dispose();
        if (!note) {
            state.SkipWithError("no note came back");
            break;
        }
        state.counters["core_share_pct"] = 100 * share;
        state.counters["file_kib"] = double(note->size) / 1024;
        QFile::remove(note->path);
        settles([] { return media::livePipelines() == 0; });
    }
}
BENCHMARK(voiceNote)->Name("recorder/voiceReleaseToFile")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The round recorder: from the page's set-up to the first preview frame, then the CPU of five
// seconds of recording (one at the tiny size) with the preview shown.
void roundNote(benchmark::State &state)
{
    resultOf(media::ensureStarted());
    useScratchTemp();
    const qint64 lengthMs = std::string_view(bench::scale().name) == "tiny" ? 1000 : 5000;
    for (auto _ : state) {
        media::GstCameraFacility facility(camera());
        notes::RoundRecorder recorder(facility, Clock::system());
        QVideoSink preview;
        recorder.setPreviewSink(&preview);
        const int64_t opened = steadyNs();
        resultOf(recorder.init());
        if (!recorder.ready() || !settles([&preview] { return preview.videoFrame().isValid(); })) {
            state.SkipWithError("no preview");
            break;
        }
        state.SetIterationTime(double(steadyNs() - opened) / 1e9);
        resultOf(recorder.startRecording());
        const double share = coreShareUntil([&recorder, lengthMs] { return recorder.elapsedMs() >= lengthMs; });
        const int64_t released = steadyNs();
        resultOf(recorder.finish(true));
        const std::optional<PickedFile> note = resultOf(recorder.result());
        state.counters["core_share_pct"] = 100 * share;
        state.counters["send_to_file_ms"] = double(steadyNs() - released) / 1e6;
        if (note)
            QFile::remove(note->path);
        settles([] { return media::livePipelines() == 0; });
    }
}
BENCHMARK(roundNote)->Name("recorder/roundPageToPreview")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
