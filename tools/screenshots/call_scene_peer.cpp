// SPDX-License-Identifier: GPL-3.0-or-later
#include "call_scene_peer.h"

#include "calls/call_manager.h"

#include <QCoroTask>

// Wires two call managers to one relay, each with its own endpoint, so a call started on either
// side can ring on the other. Both starters block until startCall() finishes.
CallScenePeer::CallScenePeer(CallManager &window, UserProfile peer, UserProfile me)
    : _window(window), _peer(peer), _me(std::move(me))
{
    _mine = _relay.endpoint(_me.id, QStringLiteral("d-me"));
    _theirs = _relay.endpoint(peer.id, QStringLiteral("d-peer"));
    _mine->iceList.clear();
    _theirs->iceList.clear();
    _mine->users[peer.id] = peer;
    _manager = std::make_unique<CallManager>(call_test::loopbackEnvironment(_facility), _tones);
    _manager->attachSignalling(_theirs);
    _window.attachSignalling(_mine);
}

CallScenePeer::~CallScenePeer()
{
    // The window's manager is only borrowed and must let go of the endpoint before the relay goes
    // away.
    _window.detachSignalling(_mine.get());
}

bool CallScenePeer::call(bool video)
{
    return QCoro::waitFor(_manager->startCall(_theirs, _me, video)) != nullptr;
}

bool CallScenePeer::callFromWindow(bool video)
{
    return QCoro::waitFor(_window.startCall(_mine, _peer, video)) != nullptr;
}
