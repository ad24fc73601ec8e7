// SPDX-License-Identifier: GPL-3.0-or-later
#include "call_test_rig.h"

#include <QCoreApplication>

namespace call_test {

// Lets a CallManager run without real time, sound or a server. A timer and its ManualTimers share
// an Entry that the source holds weakly, so a destroyed timer can no longer fire. Frames pass from
// sendCall() through Relay::route() and are emitted by the matching endpoints within the same
// call. CallRig wires clock, tones and media into the manager, Device adds an endpoint, and
// settle() runs the work queued between steps.
class ManualTimer : public CallTimer
{
public:
    ManualTimer(ManualTimers &owner, std::shared_ptr<ManualTimers::Entry> entry) : _owner(owner), _entry(std::move(entry)) { }
    void start(int ms) override { _entry->due = _owner.clock.monotonicMs() + ms; }
    void stop() override { _entry->due.reset(); }
    bool isActive() const override { return _entry->due.has_value(); }

private:
    ManualTimers &_owner;
    std::shared_ptr<ManualTimers::Entry> _entry;
};

std::unique_ptr<CallTimer> ManualTimers::make(std::function<void()> onTimeout)
{
    auto entry = std::make_shared<Entry>(Entry{std::move(onTimeout), std::nullopt});
    _entries.push_back(entry);
    return std::make_unique<ManualTimer>(*this, entry);
}

// With the clock at 0 and timers due at 100 and 250, advance(200) stops at 100 and fires the
// first. If that callback starts a timer for 50 ms, it is due at 150 and fires too; the clock then
// ends at 200 with the 250 one still pending.
void ManualTimers::advance(int64_t ms)
{
    const int64_t target = clock.monotonicMs() + ms;
    for (;;) {
        std::shared_ptr<Entry> next;
        for (const auto &weak : _entries) {
            const auto entry = weak.lock();
            // The strict comparison lets the timer made first win when two are due at the same
            // moment.
            if (entry && entry->due && *entry->due <= target && (!next || *entry->due < *next->due))
                next = entry;
        }
        if (!next)
            break;
        clock.advance(*next->due - clock.monotonicMs());
        // Cleared before the callback, which may start the same timer again; clearing afterwards
        // would wipe out the new due time.
        next->due.reset();
        next->fire();
        // Work queued by the callback may start or stop timers, so it has to run before the next
        // search.
        settle();
    }
    clock.advance(target - clock.monotonicMs());
}

void RecordingTones::_note(const QString &entry)
{
    // Only stop() and play() come through here, so the looping and volume setters still work when
    // broken.
    if (broken)
        throw std::runtime_error("no audio device");
    log.append(entry);
}

void RecordingTones::play(const QString &asset)
{
    _note(QStringLiteral("%1 %2 %3").arg(_looping ? QStringLiteral("loop") : QStringLiteral("once"), asset).arg(_volume));
}

bool RelayEndpoint::sendCall(const Json &frame)
{
    if (!online)
        return false;
    Json out = frame;
    out["type"] = "call";
    // Recorded before routing, so the list already holds this frame when a reply arrives inside
    // route(). A frame refused while offline is not recorded.
    sent.append(out);
    _relay.route(*this, out);
    return true;
}

QCoro::Task<QList<Json>> RelayEndpoint::iceServers()
{
    // The local copy keeps the gate alive if the test resets iceGate during the wait. iceList is
    // read after it, so a change made meanwhile counts.
    if (const auto gate = iceGate)
        co_await gate->ready();
    co_return iceList;
}

std::optional<UserProfile> RelayEndpoint::getUser(const QString &id)
{
    const auto it = users.find(id);
    return it == users.end() ? std::nullopt : std::optional<UserProfile>(it->second);
}

std::shared_ptr<RelayEndpoint> Relay::endpoint(const QString &userId, const QString &deviceId)
{
    auto made = std::make_shared<RelayEndpoint>(*this, userId, deviceId);
    _endpoints.push_back(made);
    return made;
}

// An empty to_device addresses every device of the user. Copies to the sender's other devices do
// not count as delivered, so a caller with two devices still gets "offline" when the callee has
// none.
void Relay::route(const RelayEndpoint &from, const Json &frame)
{
    if (!forwarding)
        return;
    const QString to = QString::fromStdString(frame.value("to", std::string()));
    const QString toDevice = QString::fromStdString(frame.value("to_device", std::string()));
    Json relayed = frame;
    relayed["from"] = json::fromQString(from.userId);
    relayed["from_device"] = json::fromQString(from.deviceId);
    relayed["self"] = false;
    int delivered = 0;
    for (const auto &weak : _endpoints) {
        const auto endpoint = weak.lock();
        if (endpoint && endpoint->userId == to && (toDevice.isEmpty() || endpoint->deviceId == toDevice)) {
            endpoint->deliver(relayed);
            ++delivered;
        }
    }
    relayed["self"] = true;
    for (const auto &weak : _endpoints) {
        const auto endpoint = weak.lock();
        if (endpoint && endpoint->userId == from.userId && endpoint->deviceId != from.deviceId)
            endpoint->deliver(relayed);
    }
    if (delivered == 0) {
        for (const auto &weak : _endpoints) {
            const auto endpoint = weak.lock();
            if (endpoint && endpoint.get() == &from) {
                // The reply names the unreachable user as its sender and goes to the sending
                // device alone.
                endpoint->deliver(Json{{"type", "call"}, {"op", "offline"}, {"call_id", frame.value("call_id", Json())},
                                       {"from", json::fromQString(to)}, {"from_device", ""}, {"self", false}});
            }
        }
    }
}

CallRig::CallRig(fake_webrtc::FakeNetwork &network) : media(network)
{
    // The manager gets the addresses of members declared before it, so it is destroyed ahead of
    // them. Timers and timestamps share one clock and cannot drift apart.
    CallEnvironment environment;
    environment.media = &media;
    environment.timers = &timers;
    environment.clock = &timers.clock;
    environment.peerOptions.localAddresses = {QStringLiteral("127.0.0.1")};
    manager = std::make_unique<CallManager>(environment, tones);
    manager->showCall = [this](Call &call) { hooks.append(QStringLiteral("show ") + call.peerId()); };
    manager->cancelCall = [this] { hooks.append(QStringLiteral("cancel")); };
    manager->isAppActive = [this] { return appActive; };
}

Device::Device(Relay &relay, fake_webrtc::FakeNetwork &network, const QString &userId, const QString &deviceId)
    : CallRig(network), signalling(relay.endpoint(userId, deviceId))
{
    manager->attachSignalling(signalling);
}

QStringList Device::sentSummary() const
{
    QStringList out;
    for (const Json &frame : signalling->sent) {
        QString line = QString::fromStdString(frame.value("op", std::string()));
        if (frame.contains("to_device"))
            line += QStringLiteral(" @") + QString::fromStdString(frame["to_device"].get<std::string>());
        if (frame.contains("data")) {
            // A copy, so that shortening the texts leaves the recorded frame intact.
            Json data = frame["data"];
            if (data.contains("sdp"))
                data["sdp"] = "…";
            if (data.contains("candidate"))
                data["candidate"] = "…";
            line += u' ' + QString::fromUtf8(json::dump(data));
        }
        out.append(line);
    }
    return out;
}

CallEnvironment loopbackEnvironment(webrtc::Facility &media)
{
    CallEnvironment environment;
    environment.media = &media;
    environment.timers = &CallTimerSource::qt();
    environment.clock = &Clock::system();
    environment.peerOptions.localAddresses = {QStringLiteral("127.0.0.1")};
    return environment;
}

void settle()
{
    // A handler may queue further events, hence several rounds; the fixed count ends the loop even
    // if events keep coming.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        // processEvents() alone does not reliably free objects passed to deleteLater() when no
        // event loop is running.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace call_test
