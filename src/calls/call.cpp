// SPDX-License-Identifier: GPL-3.0-or-later
#include "calls/call.h"

#include "calls/call_signalling.h"
#include "calls/call_timers.h"
#include "core/detach.h"
#include "core/time.h"

// Holds the state of one call for its manager and the overlay, and sends its signalling frames.
// The state and video setters return early on an unchanged value, so their signals mean a real
// change. Ended is final: end() ignores later calls. The renderers are built from the _environment
// member, which is declared before them and so already filled. The timer callbacks capture this,
// which holds because the call owns its timers.
Call::Call(QString callId, bool outgoing, UserProfile peer, std::shared_ptr<CallSignalling> signalling,
           CallState state, bool video, CallEnvironment environment, QObject *parent)
    : QObject(parent),
      _callId(std::move(callId)),
      _outgoing(outgoing),
      _peer(std::move(peer)),
      _signalling(std::move(signalling)),
      _environment(std::move(environment)),
      _video(video),
      _remoteVideo(video),
      _state(state),
      _localRenderer(_environment.media->createRenderer()),
      _remoteRenderer(_environment.media->createRenderer())
{
    _ringTimer = _environment.timers->make([this] { Q_EMIT ringTimedOut(); });
    _silenceTimer = _environment.timers->make([this] { _checkSilence(); });
    _reofferTimer = _environment.timers->make([this] { _dropUnansweredReoffer(); });
}

// Defined here because the header only declares CallTimer, and unique_ptr needs the full type to
// delete it.
Call::~Call() = default;

void Call::PeerConnectionDeleter::operator()(webrtc::PeerConnection *connection) const
{
    // It may be emitting the signal that led here.
    if (connection)
        connection->deleteLater();
}

bool Call::localShown() const
{
    return _localRenderer && _localRenderer->stream() != nullptr;
}

bool Call::remoteShown() const
{
    return _remoteRenderer && _remoteRenderer->stream() != nullptr;
}

qint64 Call::durationMs() const
{
    // Without a start time _startedMonoMs is still 0, and the clock's whole reading would pass for
    // the duration.
    if (!_startedAt.isValid())
        return 0;
    return std::max<int64_t>(0, _environment.clock->monotonicMs() - _startedMonoMs);
}

void Call::setIncomingOffer(std::optional<QString> fromDevice, Json offer)
{
    // From here on send() addresses this device, when one is given.
    _remoteDevice = std::move(fromDevice);
    _offer = std::move(offer);
    Q_EMIT remoteDeviceChanged();
}

void Call::setRemoteVideo(bool remoteVideo)
{
    if (_remoteVideo == remoteVideo)
        return;
    _remoteVideo = remoteVideo;
    Q_EMIT remoteVideoChanged();
}

void Call::startRingTimer(int ms)
{
    _ringTimer->start(ms);
}

void Call::end(CallEnd reason)
{
    if (ended())
        return;
    // Stored before the state changes, so a stateChanged listener already reads the right reason.
    // The first reason stays.
    _reason = reason;
    _setState(CallState::Ended);
    Q_EMIT reasonChanged();
}

void Call::send(const char *op, std::optional<Json> data)
{
    if (!_signalling)
        return;
    Json frame = Json::object();
    frame["op"] = op;
    frame["call_id"] = json::fromQString(_callId);
    frame["to"] = json::fromQString(_peer.id);
    if (_remoteDevice)
        frame["to_device"] = json::fromQString(*_remoteDevice);
    if (data)
        frame["data"] = std::move(*data);
    _signalling->sendCall(frame);
}

void Call::_setState(CallState state)
{
    if (_state == state)
        return;
    _state = state;
    Q_EMIT stateChanged();
}

void Call::_setVideo(bool video)
{
    if (_video == video)
        return;
    _video = video;
    Q_EMIT videoChanged();
}

void Call::toggleMute()
{
    _muted = !_muted;
    // Without a local stream only the flag changes.
    if (_localStream) {
        for (const auto &track : _localStream->audioTracks())
            track->setEnabled(!_muted);
    }
    Q_EMIT mutedChanged();
}

void Call::pressVideo()
{
    detach(toggleVideo());
}

void Call::pressSwitchCamera()
{
    detach(switchCamera());
}
