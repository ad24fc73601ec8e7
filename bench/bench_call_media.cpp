// SPDX-License-Identifier: GPL-3.0-or-later
#include "loopback_call.h"
#include "media/gst_runtime.h"
#include "task_result.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <functional>

namespace {

constexpr qint64 giveUpMs = 15000;

// Runs the event loop until the condition holds, looking every 2 ms (idle in between, so the
// CPU figures are the call's own); false when it never did.
bool waitUntil(const std::function<bool()> &condition)
{
    QElapsedTimer waited;
    waited.start();
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition() || waited.elapsed() > giveUpMs)
            loop.quit();
    });
    poll.start();
    if (!condition())
        loop.exec();
    return condition();
}

// From the offer to both ends connected and hearing the other's tone (RMS above -40 dBFS, as
// the level element reports it every 100 ms), on loopback with synthetic sources. Making the
// connections and opening the sources is not timed: the call logic does it before it offers.
void offerToAudioAtBothEnds(benchmark::State &state)
{
    resultOf(media::ensureStarted());
    qint64 connectedMs = 0;
    for (auto _ : state) {
        LoopbackCall call;
        call.addAudio();
        QElapsedTimer clock;
        clock.start();
        call.negotiate(call.a, call.b);
        const bool connected = waitUntil([&call] { return call.connected(); });
        connectedMs += clock.elapsed();
        const bool heard = waitUntil([&call] {
            return call.a.peer->remoteAudioLevel() > -40 && call.b.peer->remoteAudioLevel() > -40;
        });
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!connected || !heard) {
            state.SkipWithError("no audio at both ends");
            break;
        }
        call.hangUp();
        waitUntil([] { return media::livePipelines() == 0; });
    }
    state.counters["connected_ms"] = benchmark::Counter(double(connectedMs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(offerToAudioAtBothEnds)->Name("call/offerToAudioAtBothEnds")->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

double processCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The CPU both ends of a connected call spend in 3 s, as a share of one core per end: audio
// with echo cancelling and noise suppression; with arg 1 also 960x540 at 30 fps of VP8 each way.
void cpuOfAConnectedCall(benchmark::State &state)
{
    resultOf(media::ensureStarted());
    const bool video = state.range(0) == 1;
    for (auto _ : state) {
        LoopbackCall call(960, 540, 30);
        call.addAudio();
        if (video) {
            call.addVideo(call.a);
            call.addVideo(call.b);
        }
        call.negotiate(call.a, call.b);
        if (!waitUntil([&call] { return call.connected() && call.a.peer->remoteAudioLevel() > -40; })
            || (video && !waitUntil([&call] { return *call.a.remoteFrames > 0 && *call.b.remoteFrames > 0; }))) {
            state.SkipWithError("the call did not come up");
            break;
        }
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = processCpuSeconds();
        waitUntil([&clock] { return clock.elapsed() >= 3000; });
        const double share = (processCpuSeconds() - cpuBefore) / (double(clock.nsecsElapsed()) / 1e9) / 2;
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        state.counters["core_share_per_end_pct"] = 100 * share;
        call.hangUp();
        waitUntil([] { return media::livePipelines() == 0; });
    }
}
BENCHMARK(cpuOfAConnectedCall)->Name("call/cpuPerEnd")->ArgName("video")->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
