// SPDX-License-Identifier: GPL-3.0-or-later
// Placing a call as the overlay's user feels it: two CallManagers over the real GStreamer
// facility with synthetic sources, 127.0.0.1 host candidates, frames through the in-memory relay
// of the call tests. Each figure is one wall-clock span on the UI thread's event loop.
#include "call_test_rig.h"
#include "calls/call.h"
#include "calls/call_manager.h"
#include "calls/call_timers.h"
#include "core/detach.h"
#include "core/time.h"
#include "media/facility.h"
#include "media/gst_runtime.h"
#include "task_result.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>

namespace {

constexpr qint64 giveUpMs = 15000;

// Runs the UI thread's loop until the condition holds, and notes the longest time the loop was
// kept from a 1 ms timer meanwhile: a stall the window would show as a dropped frame.
struct LoopWatch
{
    qint64 longestStallMs = 0;

    bool waitUntil(const std::function<bool()> &condition)
    {
        QElapsedTimer waited;
        waited.start();
        QElapsedTimer sinceTick;
        sinceTick.start();
        QEventLoop loop;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            longestStallMs = std::max(longestStallMs, sinceTick.restart());
            if (condition() || waited.elapsed() > giveUpMs)
                loop.quit();
        });
        tick.start();
        if (!condition())
            loop.exec();
        return condition();
    }
};

UserProfile profile(const QString &id)
{
    UserProfile user;
    user.id = id;
    user.username = id;
    user.displayName = id;
    return user;
}

// One end: its own manager on real timers and the real facility.
struct End
{
    End(call_test::Relay &relay, const QString &user, const QString &device, int toneHz)
        : signalling(relay.endpoint(user, device)), facility(media::MediaSources::synthetic(toneHz))
    {
        signalling->iceList.clear();
        manager = std::make_unique<CallManager>(call_test::loopbackEnvironment(facility), tones);
        manager->attachSignalling(signalling);
    }
    Call *call() const { return manager->current(); }

    std::shared_ptr<call_test::RelayEndpoint> signalling;
    media::Facility facility;
    call_test::RecordingTones tones;
    std::unique_ptr<CallManager> manager;
};

struct Pair
{
    call_test::Relay relay;
    End alice{relay, QStringLiteral("alice"), QStringLiteral("a1"), 440};
    End bob{relay, QStringLiteral("bob"), QStringLiteral("b1"), 660};
    LoopWatch watch;

    void hangUp()
    {
        detach(alice.manager->hangup());
        watch.waitUntil([this] { return media::livePipelines() == 0; });
    }
};

// From the press of the call button to the callee ringing: the microphone opened, the peer
// connection made, the offer written and relayed. The stall counter covers press to hang-up
// (every pipeline gone).
void pressToRinging(benchmark::State &state)
{
    resultOf(media::ensureStarted());
    qint64 stall = 0;
    qint64 ringingStall = 0;
    for (auto _ : state) {
        Pair pair;
        QElapsedTimer clock;
        clock.start();
        detach(pair.alice.manager->startCall(pair.alice.signalling, profile(QStringLiteral("bob")), false));
        const bool rang = pair.watch.waitUntil([&pair] {
            return pair.bob.call() && pair.bob.call()->state() == CallState::Incoming;
        });
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        const qint64 toRinging = pair.watch.longestStallMs;
        ringingStall = std::max(ringingStall, toRinging);
        pair.watch.longestStallMs = 0;
        detach(pair.bob.manager->accept());
        const bool active = pair.watch.waitUntil([&pair] {
            return pair.alice.call()->state() == CallState::Active && pair.bob.call()->state() == CallState::Active;
        });
        pair.hangUp();
        stall = std::max(stall, pair.watch.longestStallMs);
        if (!rang || !active) {
            state.SkipWithError("the call did not come up");
            break;
        }
    }
    state.counters["longest_ui_stall_ms"] = double(std::max(stall, ringingStall));
}
BENCHMARK(pressToRinging)->Name("call/pressToRinging")->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// In a running voice call, from the press of the video button to the first of that camera's
// frames shown at the far end (renegotiation, camera start, VP8 both ways).
void videoOnToFirstRemoteFrame(benchmark::State &state)
{
    resultOf(media::ensureStarted());
    qint64 stall = 0;
    for (auto _ : state) {
        Pair pair;
        detach(pair.alice.manager->startCall(pair.alice.signalling, profile(QStringLiteral("bob")), false));
        pair.watch.waitUntil([&pair] { return pair.bob.call() && pair.bob.call()->state() == CallState::Incoming; });
        detach(pair.bob.manager->accept());
        if (!pair.watch.waitUntil([&pair] { return pair.alice.call()->state() == CallState::Active; })) {
            state.SkipWithError("the call did not come up");
            break;
        }
        QVideoSink shown;
        pair.bob.call()->remoteRenderer()->setVideoSink(&shown);
        pair.watch.longestStallMs = 0;
        QElapsedTimer clock;
        clock.start();
        pair.alice.call()->pressVideo();
        const bool framed = pair.watch.waitUntil([&shown] { return shown.videoFrame().isValid(); });
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        stall = std::max(stall, pair.watch.longestStallMs);
        pair.bob.call()->remoteRenderer()->setVideoSink(nullptr);
        pair.hangUp();
        if (!framed) {
            state.SkipWithError("no remote frame");
            break;
        }
    }
    state.counters["longest_ui_stall_ms"] = double(stall);
}
BENCHMARK(videoOnToFirstRemoteFrame)->Name("call/videoOnToFirstRemoteFrame")->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
