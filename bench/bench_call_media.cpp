// SPDX-License-Identifier: GPL-3.0-or-later
#include "loopback_call.h"
#include "media/gst_runtime.h"
#include "task_result.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <functional>

namespace {

constexpr qint64 giveUpMs = 15000;

// Turns the event loop until the condition holds; false when it never did.
bool waitUntil(const std::function<bool()> &condition)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > giveUpMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 2);
    }
    return true;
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

} // namespace
