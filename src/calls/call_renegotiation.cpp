// SPDX-License-Identifier: GPL-3.0-or-later
// Offers after the first one: the camera turned on in a voice call. Both ends may offer at once,
// and rollback does not work in the WebRTC stack below, so neither end sets its own re-offer as
// the local description before the answer comes: until then it can still answer the other's.
// When the offers cross, the caller's wins; the callee answers it and offers again. Each step
// runs in the call's negotiation queue, because a frame that arrives while a step waits for the
// stack would otherwise work on a half-changed connection.
#include "calls/call.h"

#include "calls/call_exception.h"
#include "calls/call_timers.h"
#include "calls/remote_call_input.h"

#include <QPointer>

QCoro::Task<void> Call::toggleVideo()
{
    if (ended())
        co_return;
    // Not accepted yet: only the wish, which the capture at accepting and the answer carry.
    if (!_outgoing && _state == CallState::Incoming) {
        _setVideo(!_video);
        co_return;
    }
    if (!_peerConnection)
        co_return;
    const auto videoTracks = _localStream ? _localStream->videoTracks() : QList<std::shared_ptr<webrtc::MediaTrack>>();
    if (!videoTracks.isEmpty()) {
        _setVideo(!_video);
        for (const auto &track : videoTracks)
            track->setEnabled(_video);
        _sendMedia();
        co_return;
    }
    // A second press while the camera opens would open it twice.
    if (_cameraOpening)
        co_return;
    _cameraOpening = true;
    QPointer<Call> self(this);
    webrtc::CaptureRequest request;
    request.audio = false;
    request.video = true;
    std::shared_ptr<webrtc::MediaStream> camera;
    std::exception_ptr failure;
    try {
        camera = co_await _environment.media->capture(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        _cameraOpening = false;
    if (failure)
        std::rethrow_exception(failure);
    if (!self || ended() || !_peerConnection) {
        co_await _release(std::move(camera));
        co_return;
    }
    const auto addCamera = [this, camera] { return _addCamera(camera); };
    const bool added = co_await _negotiation.run(addCamera);
    // Before the answer the peer hears of it with the offer that carries it.
    if (!self || ended() || !added || _reofferOnceAnswered)
        co_return;
    _sendMedia();
}

void Call::_sendMedia()
{
    Json media = Json::object();
    media["video"] = _video;
    send("media", std::move(media));
}

QCoro::Task<bool> Call::_addCamera(std::shared_ptr<webrtc::MediaStream> camera)
{
    if (ended() || !_peerConnection || !_localStream) {
        co_await _release(std::move(camera));
        co_return false;
    }
    const auto cameraTracks = camera ? camera->videoTracks() : QList<std::shared_ptr<webrtc::MediaTrack>>();
    if (cameraTracks.isEmpty()) {
        co_await _release(std::move(camera));
        throw CallException(QStringLiteral("no_camera"));
    }
    _cameraStream = camera;
    _localStream->addTrack(cameraTracks.first());
    _peerConnection->addTrack(cameraTracks.first(), _localStream);
    _showLocal(_localStream);
    _setVideo(true);
    // Still ringing: a second offer now would cross the first one's answer.
    if (!_remoteSet) {
        _reofferOnceAnswered = true;
        co_return true;
    }
    QPointer<Call> self(this);
    co_await _offerAgain();
    co_return self && !ended();
}

QCoro::Task<void> Call::_offerLateCamera()
{
    if (!std::exchange(_reofferOnceAnswered, false) || ended())
        co_return;
    QPointer<Call> self(this);
    const auto offer = [this] { return _offerAgain(); };
    co_await _negotiation.run(offer);
    if (self && !ended())
        _sendMedia();
}

QCoro::Task<void> Call::_offerAgain()
{
    if (!_peerConnection || ended())
        co_return;
    QPointer<Call> self(this);
    _heldReoffer.reset();
    const webrtc::SessionDescription offer = co_await _peerConnection->createOffer();
    if (!self || ended() || !_peerConnection)
        co_return;
    _heldReoffer = offer;
    _reofferTimer->start(reofferAnswerMs);
    send("offer", _descriptionData(offer, true));
}

void Call::_dropUnansweredReoffer()
{
    // The peer lost or refused it. Held back, it left the connection as it was; the track
    // it carried goes with the next offer from either end.
    _heldReoffer.reset();
}

std::optional<webrtc::SessionDescription> Call::_renegotiationDescription(const Json &data, const char *type)
{
    auto description = remote_call_input::description(data, type);
    if (!description)
        return std::nullopt;
    // A peer whose certificate changes mid-call is not the one the code was compared with.
    if (!_keepsFingerprints(description->sdp)) {
        Q_EMIT connectionFailed();
        return std::nullopt;
    }
    return description;
}

QCoro::Task<void> Call::onReoffer(Json data)
{
    const auto answer = [this, data] { return _answerReoffer(data); };
    co_await _negotiation.run(answer);
}

QCoro::Task<void> Call::_answerReoffer(Json data)
{
    if (!_peerConnection || ended())
        co_return;
    if (_outgoing && _heldReoffer)
        co_return; // both offered at once: the caller's offer wins
    const auto offer = _renegotiationDescription(data, "offer");
    if (!offer)
        co_return;
    // The callee's own offer was passed over: it goes again once this one is answered.
    const bool passedOver = _heldReoffer.has_value();
    _heldReoffer.reset();
    _reofferTimer->stop();
    QPointer<Call> self(this);
    co_await _peerConnection->setRemoteDescription(*offer);
    if (!self || ended() || !_peerConnection)
        co_return;
    const std::optional<webrtc::SessionDescription> answer = co_await _describeLocally(Call::Negotiation::Answer);
    if (!self || !answer)
        co_return;
    send("answer", _descriptionData(*answer, true));
    if (json::isExactlyTrue(data, "video"))
        setRemoteVideo(true);
    if (passedOver)
        co_await _offerAgain();
}

QCoro::Task<void> Call::onReanswer(Json data)
{
    const auto apply = [this, data] { return _applyReanswer(data); };
    co_await _negotiation.run(apply);
}

QCoro::Task<void> Call::_applyReanswer(Json data)
{
    if (!_peerConnection || ended() || !_heldReoffer)
        co_return;
    const auto answer = _renegotiationDescription(data, "answer");
    if (!answer)
        co_return;
    const webrtc::SessionDescription offer = *std::exchange(_heldReoffer, std::nullopt);
    _reofferTimer->stop();
    QPointer<Call> self(this);
    co_await _peerConnection->setLocalDescription(offer);
    if (!self || ended() || !_peerConnection)
        co_return;
    co_await _peerConnection->setRemoteDescription(*answer);
}
