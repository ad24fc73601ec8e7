// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "call_test_rig.h"

#include <functional>

// Alice's device (a1) under test, and Bob's far end as a bare peer connection driven by the
// test: frames from Bob are delivered by hand, what Alice sends is only written down.
namespace call_test {

struct Scene
{
    Scene();

    // A frame as the server hands it on.
    Json frame(const QString &op, Json data = Json(), const QString &fromDevice = QStringLiteral("b1"), bool self = false,
               const QString &from = QStringLiteral("bob")) const;
    void deliver(const Json &frame);
    // Bob's offer for call id (callId stays the id of the call under test).
    void offer(const QString &id = QStringLiteral("C"), bool video = false, const QString &fromDevice = QStringLiteral("b1"));
    // Alice places a call; callId becomes its id.
    void call(bool video = false);
    // Bob's answer to Alice's offer, from a device.
    void answer(const QString &fromDevice = QStringLiteral("b1"));
    Json answerData();
    Json iceData(int port, int lineIndex = 0) const;
    void accept();
    void reject();
    void hangup(CallEnd reason = CallEnd::Hangup);
    // The connection comes up on Alice's side.
    void up();
    void wait(int ms);

    Relay relay;
    fake_webrtc::FakeNetwork network;
    Device me{relay, network, QStringLiteral("alice"), QStringLiteral("a1")};
    fake_webrtc::FakePeerConnection far{&network, Json::object()};
    QString callId = QStringLiteral("C");
    Json answered; // Bob's answer, made once
};

using Script = std::function<void(Scene &)>;

} // namespace call_test

Q_DECLARE_METATYPE(call_test::Script)
