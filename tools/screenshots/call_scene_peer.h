// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "calls/call_test_rig.h"
#include "data/models.h"
#include "media/facility.h"

#include <memory>

class CallManager;

// The far end of the call scenes: a second CallManager in the process with a synthetic camera
// and microphone, joined to the window's manager through the in-memory relay, with real peer
// connections on 127.0.0.1.
class CallScenePeer
{
public:
    // The window's manager hears the relay as the user "me"; the peer is `peer`.
    CallScenePeer(CallManager &window, UserProfile peer, UserProfile me);
    ~CallScenePeer();

    // The peer calls the window's user; false when it did not ring there.
    bool call(bool video);
    // The window's user calls the peer, who lets it ring; false when the call did not start.
    bool callFromWindow(bool video);
    CallManager &manager() { return *_manager; }

private:
    call_test::Relay _relay;
    std::shared_ptr<call_test::RelayEndpoint> _mine;
    std::shared_ptr<call_test::RelayEndpoint> _theirs;
    media::Facility _facility{media::MediaSources::synthetic(660, 640, 360, 15)};
    call_test::RecordingTones _tones;
    std::unique_ptr<CallManager> _manager;
    CallManager &_window;
    UserProfile _peer;
    UserProfile _me;
};
