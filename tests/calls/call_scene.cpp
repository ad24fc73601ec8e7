// SPDX-License-Identifier: GPL-3.0-or-later
#include "call_scene.h"

#include "core/detach.h"

namespace call_test {

// Plays the far end of a call by hand: a fake peer connection makes real-looking descriptions, and
// frames built here go straight into the device's signalling endpoint. Forwarding is off, so the
// device's own frames are recorded but reach nobody and draw no "offline" reply. Methods that act
// on the device end with settle(), so a test can check the result at once.
Scene::Scene()
{
    relay.forwarding = false;
    far.addTrack(std::make_shared<fake_webrtc::FakeTrack>(webrtc::TrackKind::Audio), nullptr);
    UserProfile bob;
    bob.id = QStringLiteral("bob");
    bob.displayName = QStringLiteral("Bob");
    me.signalling->users[bob.id] = bob;
}

Json Scene::frame(const QString &op, Json data, const QString &fromDevice, bool self, const QString &from) const
{
    Json out{{"type", "call"}, {"op", json::fromQString(op)}, {"call_id", json::fromQString(callId)},
             {"from", json::fromQString(from)}, {"from_device", json::fromQString(fromDevice)}, {"self", self}};
    if (!data.is_null())
        out["data"] = std::move(data);
    return out;
}

void Scene::deliver(const Json &frame)
{
    me.signalling->deliver(frame);
    settle();
}

void Scene::offer(const QString &id, bool video, const QString &fromDevice)
{
    const webrtc::SessionDescription description = QCoro::waitFor(far.createOffer());
    QCoro::waitFor(far.setLocalDescription(description));
    Json out = frame(QStringLiteral("offer"),
                     Json{{"sdp", json::fromQString(description.sdp)}, {"type", "offer"}, {"video", video}}, fromDevice);
    // frame() has stamped callId; a second call, say "D" while callId is "C", needs its own id
    // here.
    out["call_id"] = json::fromQString(id);
    deliver(out);
}

void Scene::call(bool video)
{
    UserProfile bob;
    bob.id = QStringLiteral("bob");
    bob.displayName = QStringLiteral("Bob");
    detach(me.manager->startCall(me.signalling, bob, video));
    settle();
    // If no call came up, callId keeps its earlier value.
    if (me.call())
        callId = me.call()->callId();
}

// The device must have set its local offer first. The answer is cached because the far end is
// stable after the first one and would refuse to create another; several devices can thus answer
// with the same description.
Json Scene::answerData()
{
    if (answered.is_null()) {
        QCoro::waitFor(far.setRemoteDescription(*me.connection()->localDescription()));
        const webrtc::SessionDescription description = QCoro::waitFor(far.createAnswer());
        QCoro::waitFor(far.setLocalDescription(description));
        answered = Json{{"sdp", json::fromQString(description.sdp)}, {"type", "answer"}, {"video", false}};
    }
    return answered;
}

void Scene::answer(const QString &fromDevice)
{
    deliver(frame(QStringLiteral("answer"), answerData(), fromDevice));
}

Json Scene::iceData(int port, int lineIndex) const
{
    return Json{{"candidate", json::fromQString(QStringLiteral("candidate:9 1 UDP 2130706431 127.0.0.1 %1 typ host").arg(port))},
                {"sdpMid", "0"},
                {"sdpMLineIndex", lineIndex}};
}

void Scene::accept()
{
    detach(me.manager->accept());
    settle();
}

void Scene::reject()
{
    detach(me.manager->reject());
    settle();
}

void Scene::hangup(CallEnd reason)
{
    detach(me.manager->hangup(reason));
    settle();
}

// Skips the candidate exchange, so no far-end description is needed.
void Scene::up()
{
    if (me.connection())
        me.connection()->forceConnected();
    settle();
}

// Moves the manual clock; no real time passes.
void Scene::wait(int ms)
{
    me.timers.advance(ms);
    settle();
}

} // namespace call_test
