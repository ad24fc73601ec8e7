// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "calls/call_manager.h"
#include "calls/call_signalling.h"
#include "calls/call_timers.h"
#include "calls/call_tones.h"
#include "core/completion.h"
#include "core/time.h"
#include "fake_webrtc.h"

#include <QStringList>

#include <map>
#include <memory>
#include <vector>

// The parts a CallManager runs on, in memory: timers on a manual clock, a tone player that
// writes down what it is told, and a signalling endpoint of a small relay that behaves like the
// server (from, from_device and self stamped on; copies to the sender's other devices;
// "offline" when nobody is there).
namespace call_test {

class ManualTimers : public CallTimerSource
{
public:
    std::unique_ptr<CallTimer> make(std::function<void()> onTimeout) override;
    // Moves the clock, firing every timer that falls due on the way, in time order.
    void advance(int64_t ms);
    ManualClock clock;

private:
    struct Entry
    {
        std::function<void()> fire;
        std::optional<int64_t> due;
    };
    std::vector<std::weak_ptr<Entry>> _entries;
    friend class ManualTimer;
};

class RecordingTones : public CallTonePlayer
{
public:
    void stop() override { _note(QStringLiteral("stop")); }
    void setLooping(bool loop) override { _looping = loop; }
    void setVolume(double volume) override { _volume = volume; }
    void play(const QString &asset) override;
    // "loop sounds/ringtone.wav 0.9", "once sounds/call_end.wav 0.6", "stop"
    QStringList log;
    bool broken = false;

private:
    void _note(const QString &entry);
    bool _looping = false;
    double _volume = 1.0;
};

class Relay;

class RelayEndpoint : public CallSignalling
{
    Q_OBJECT

public:
    RelayEndpoint(Relay &relay, QString user, QString device)
        : userId(std::move(user)), deviceId(std::move(device)), _relay(relay) { }
    bool sendCall(const Json &frame) override;
    QCoro::Task<QList<Json>> iceServers() override;
    std::optional<UserProfile> getUser(const QString &id) override;
    void deliver(const Json &frame) { Q_EMIT received(frame); }
    void close() { Q_EMIT closed(); }

    const QString userId;
    const QString deviceId;
    QList<Json> sent; // as handed to sendCall, "type" added
    bool online = true;
    QList<Json> iceList{Json{{"urls", "stun:stun.example.org:3478"}}};
    std::shared_ptr<Completion<void>> iceGate; // set: the ICE request waits for it
    std::map<QString, UserProfile> users;

private:
    Relay &_relay;
};

class Relay
{
public:
    std::shared_ptr<RelayEndpoint> endpoint(const QString &userId, const QString &deviceId);
    void route(const RelayEndpoint &from, const Json &frame);
    // When false, frames are only written down by their sender.
    bool forwarding = true;

private:
    std::vector<std::weak_ptr<RelayEndpoint>> _endpoints;
};

// A CallManager over fakes, its frames from wherever the test attaches.
struct CallRig
{
    explicit CallRig(fake_webrtc::FakeNetwork &network);
    ManualTimers timers;
    fake_webrtc::FakeFacility media;
    RecordingTones tones;
    std::unique_ptr<CallManager> manager;
    QStringList hooks; // "show <peer>", "cancel"
    bool appActive = true;

    Call *call() const { return manager->current(); }
    fake_webrtc::FakePeerConnection *connection() const { return media.lastConnection(); }
};

// One device of the relay with its manager.
struct Device : CallRig
{
    Device(Relay &relay, fake_webrtc::FakeNetwork &network, const QString &userId, const QString &deviceId);
    std::shared_ptr<RelayEndpoint> signalling;
    // Sent frames in a short form: "op @to_device {data}" with sdp and candidate texts left out.
    QStringList sentSummary() const;
};

// Lets queued deliveries (frames, candidates, state events) run.
void settle();

// What a CallManager over real media needs on loopback: QTimer timers, the system clock and
// host candidates on 127.0.0.1 only.
CallEnvironment loopbackEnvironment(webrtc::Facility &media);

} // namespace call_test
