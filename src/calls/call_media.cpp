// SPDX-License-Identifier: GPL-3.0-or-later
// The media half of a call: peer connection, capture, negotiation, candidates, the controls,
// the check code and the release of everything when the call ends.
#include "calls/call.h"

#include "calls/call_exception.h"
#include "calls/call_signalling.h"
#include "calls/call_timers.h"
#include "calls/check_code.h"
#include "calls/remote_call_input.h"
#include "core/detach.h"
#include "core/time.h"

#include <QPointer>

namespace {

// Builds the WebRTC side of a call and takes it down again. startOutgoing and acceptIncoming both
// run _setUp, then exchange descriptions through _describeLocally and _setRemote, while candidates
// of either side wait in queues until they can be used. When the connection reports itself up,
// _connected checks the peer's certificate, makes the call active and starts the silence check.
// Most steps are coroutines during which the call can end or be deleted, so they look at the
// QPointer and at ended() after a wait. dispose empties the members first and then releases what
// they held.
Json candidateObject(const webrtc::IceCandidate &candidate)
{
    Json out = Json::object();
    out["candidate"] = json::fromQString(candidate.candidate);
    out["sdpMid"] = json::fromQString(candidate.sdpMid);
    out["sdpMLineIndex"] = candidate.sdpMLineIndex;
    return out;
}

} // namespace

QCoro::Task<void> Call::_initViews()
{
    if (_viewsReady)
        co_return;
    // Set before the first wait, so that a second caller does not initialise the renderers again.
    // dispose reads the same flag to know whether there are renderers to release.
    _viewsReady = true;
    Q_EMIT viewsReadyChanged();
    QPointer<Call> self(this);
    co_await _localRenderer->initialise();
    if (!self)
        co_return;
    co_await _remoteRenderer->initialise();
}

// Stopping the tracks is what frees microphone and camera. Each has its own try, so one that fails
// does not leave the next one, or the stream, open.
QCoro::Task<void> Call::_release(std::shared_ptr<webrtc::MediaStream> stream)
{
    if (!stream)
        co_return;
    const QList<std::shared_ptr<webrtc::MediaTrack>> tracks = stream->tracks();
    for (const auto &track : tracks) {
        try {
            co_await track->stop();
        } catch (...) {
        }
    }
    try {
        co_await stream->dispose();
    } catch (...) {
    }
}

// False means the call ended or vanished during a wait and the caller should just stop. Real
// failures are thrown and end the call through the manager's _failOnError.
QCoro::Task<bool> Call::_setUp()
{
    QPointer<Call> self(this);
    co_await _initViews();
    if (!self || ended())
        co_return false;

    const QList<Json> servers = co_await _signalling->iceServers();
    if (!self || ended())
        co_return false;
    Json configuration = Json::object();
    configuration["iceServers"] = Json::array();
    for (const Json &server : servers)
        configuration["iceServers"].push_back(server);
    configuration["sdpSemantics"] = "unified-plan";
    std::unique_ptr<webrtc::PeerConnection> made =
        co_await _environment.media->createPeerConnection(configuration, _environment.peerOptions);
    PeerConnectionPtr connection(made.release());
    if (!self || ended()) {
        // The connection is not yet a member, so dispose could not have found it; it is closed
        // here.
        if (connection)
            connection->close();
        co_return false;
    }
    if (!connection)
        throw CallException(QStringLiteral("no_peer_connection"));
    // Connected before any track or description is set, so no candidate or state change is missed.
    _installHandlers(*connection);
    _peerConnection = std::move(connection);

    webrtc::CaptureRequest request;
    request.audio = true;
    request.video = _video;
    if (_video) {
        request.width = 960;
        request.height = 540;
        request.frameRate = 30;
    }
    std::shared_ptr<webrtc::MediaStream> stream = co_await _environment.media->capture(request);
    if (!self || ended()) {
        // The user may hang up while the camera is still opening. dispose has then already run
        // without seeing this stream, and unless it is released here the camera would stay on.
        co_await _release(std::move(stream));
        co_return false;
    }
    if (!stream)
        throw CallException(QStringLiteral("no_capture"));
    _localStream = stream;
    _showLocal(stream);
    // The tracks must be in place before the offer or answer is created, or the description would
    // not announce them.
    for (const auto &track : stream->tracks())
        _peerConnection->addTrack(track, stream);
    co_return true;
}

// All handlers have this call as receiver, which lets dispose remove them with a single
// disconnect.
void Call::_installHandlers(webrtc::PeerConnection &connection)
{
    connect(&connection, &webrtc::PeerConnection::localCandidate, this,
            [this](const webrtc::IceCandidate &candidate) { _onLocalCandidate(candidate); });
    connect(&connection, &webrtc::PeerConnection::remoteTrack, this,
            [this](std::shared_ptr<webrtc::MediaTrack> track, QList<std::shared_ptr<webrtc::MediaStream>> streams) {
                _onRemoteTrack(std::move(track), std::move(streams));
            });
    // Failed ends the call through connectionFailed. Other states but Connected change nothing
    // here; a peer that merely goes quiet is left to _sampleSilence.
    connect(&connection, &webrtc::PeerConnection::peerStateChanged, this, [this](webrtc::PeerState state) {
        if (state == webrtc::PeerState::Failed)
            Q_EMIT connectionFailed();
        else if (state == webrtc::PeerState::Connected)
            _connected(true);
    });
    connect(&connection, &webrtc::PeerConnection::iceStateChanged, this, [this](webrtc::IceState state) {
        if (state == webrtc::IceState::Connected || state == webrtc::IceState::Completed)
            _connected(false);
    });
}

void Call::_onLocalCandidate(const webrtc::IceCandidate &candidate)
{
    // WebRTC marks the end of gathering with an empty candidate, which is not passed on.
    if (candidate.candidate.isEmpty() || ended())
        return;
    Json object = candidateObject(candidate);
    // Behind the queued ones while the answer is being applied: the peer gets them in order.
    if (!_remoteDevice || !_pendingLocalIce.isEmpty())
        _pendingLocalIce.append(std::move(object));
    else
        send("ice", std::move(object));
}

void Call::_onRemoteTrack(std::shared_ptr<webrtc::MediaTrack> track, QList<std::shared_ptr<webrtc::MediaStream>> streams)
{
    if (!track || ended())
        return;
    std::shared_ptr<webrtc::MediaStream> stream = streams.isEmpty() ? nullptr : streams.first();
    // A track announced without a stream needs one to be shown. Such tracks share one stream of
    // our own, so that sound and picture stay together.
    if (!stream) {
        if (!_remoteStream)
            _remoteStream = _environment.media->emptyStream(QStringLiteral("remote"));
        _remoteStream->addTrack(track);
        stream = _remoteStream;
    }
    // A video track always renews the view, an audio track only fills an empty one. With audio
    // first and video second the stream is shown twice, and the second time brings the picture.
    if (track->kind() == webrtc::TrackKind::Video || !_remoteRenderer->stream())
        _showRemote(stream);
}

void Call::_showLocal(std::shared_ptr<webrtc::MediaStream> stream)
{
    // The null in between makes setting the same stream again a real change, as when it has gained
    // a track.
    _localRenderer->setStream(nullptr);
    _localRenderer->setStream(std::move(stream));
    Q_EMIT localShownChanged();
}

void Call::_showRemote(std::shared_ptr<webrtc::MediaStream> stream)
{
    _remoteRenderer->setStream(nullptr);
    _remoteRenderer->setStream(std::move(stream));
    Q_EMIT remoteShownChanged();
}

// The DTLS layer below does not compare the peer's certificate with the fingerprint its
// description announced, so the call does, before the code is shown: a server that rewrote the
// fingerprints in between would otherwise sit in the middle unseen.
void Call::_connected(bool certificateDue)
{
    // Both the ICE and the peer state handler lead here, in either order. The first one with a
    // certificate at hand activates the call; later reports, such as after a reconnect, must not
    // reset the start time.
    if (_state == CallState::Active || ended() || !_peerConnection)
        return;
    const QString pem = _peerConnection->remoteCertificatePem();
    if (pem.isEmpty()) {
        // The ICE layer may report before the DTLS handshake has finished.
        if (certificateDue)
            Q_EMIT connectionFailed();
        return;
    }
    if (!_certificateMatches(pem)) {
        Q_EMIT connectionFailed();
        return;
    }
    _startedAt = _environment.clock->now();
    // The wall clock can be changed during a call, so spans are measured on the monotonic clock.
    // Silence starts counting from here, and the packet mark is cleared for the first sample.
    _startedMonoMs = _environment.clock->monotonicMs();
    _lastHeardMonoMs = _startedMonoMs;
    _lastPacketCount.reset();
    _setState(CallState::Active);
    Q_EMIT startedAtChanged();
    Q_EMIT becameActive();
    _computeEmoji();
    _silenceTimer->start(silenceCheckMs);
}

// Three things must agree: the fingerprint in the description in use, the one recorded by
// _keepsFingerprints and the one computed from the actual certificate. None or two announced
// fingerprints fail, even if one of them would fit, and so does a certificate that yields none.
bool Call::_certificateMatches(const QString &pem) const
{
    const QStringList announced = _peerConnection->remoteDescription()
        ? check_code::fingerprints(_peerConnection->remoteDescription()->sdp)
        : QStringList();
    if (announced.size() != 1 || announced != _remoteFingerprints)
        return false;
    const auto actual = check_code::certificateFingerprint(pem);
    return actual && *actual == announced.first();
}

// Records as well as checks. Until a remote description is applied the fingerprints are noted and
// accepted; after that the list must stay identical. If the first description named A, a later one
// naming A passes and one naming B or both is refused.
bool Call::_keepsFingerprints(const QString &sdp)
{
    const QStringList named = check_code::fingerprints(sdp);
    if (!_remoteSet) {
        _remoteFingerprints = named;
        return true;
    }
    return named == _remoteFingerprints;
}

// Derived from both descriptions, with an empty text for one that is missing. The signal is sent
// only when the code really changes.
void Call::_computeEmoji()
{
    if (!_peerConnection)
        return;
    const auto local = _peerConnection->localDescription();
    const auto remote = _peerConnection->remoteDescription();
    const QString code = check_code::fromDescriptions(local ? local->sdp : QString(), remote ? remote->sdp : QString());
    if (code == _emoji)
        return;
    _emoji = code;
    Q_EMIT emojiChanged();
}

void Call::_checkSilence()
{
    detach(_sampleSilence());
}

// Compares the received packet count with the last one. With samples of 100, 100 and 140 the first
// sets the mark, the second leaves the silence running and the third restarts it. Once the count
// has stood still for silentPeerMs the connection is reported as failed.
QCoro::Task<void> Call::_sampleSilence()
{
    if (_state != CallState::Active || !_peerConnection)
        co_return;
    QPointer<Call> self(this);
    const std::optional<quint64> count = co_await _peerConnection->receivedPacketCount();
    if (!self || _state != CallState::Active)
        co_return;
    if (!count)
        co_return; // not measurable here: the rule is off
    // Silence counts from becoming active; the first sample only sets the mark.
    const int64_t now = _environment.clock->monotonicMs();
    if (!_lastPacketCount) {
        _lastPacketCount = count;
    } else if (*count != *_lastPacketCount) {
        _lastPacketCount = count;
        _lastHeardMonoMs = now;
    } else if (now - _lastHeardMonoMs >= silentPeerMs) {
        Q_EMIT connectionFailed();
        co_return;
    }
    // The next wait begins only after the asynchronous count has come in and was judged.
    _silenceTimer->start(silenceCheckMs);
}

Json Call::_descriptionData(const webrtc::SessionDescription &description, bool renegotiate) const
{
    Json data = Json::object();
    data["sdp"] = json::fromQString(description.sdp);
    data["type"] = json::fromQString(description.type);
    // Says whether this side wants video, which may differ from what the sdp holds: a voice offer
    // accepted with video says true before a camera section exists.
    data["video"] = _video;
    if (renegotiate)
        data["renegotiate"] = true;
    return data;
}

// An empty result means the call or its connection went away during a wait, not that something
// failed; WebRTC errors are thrown.
QCoro::Task<std::optional<webrtc::SessionDescription>> Call::_describeLocally(Negotiation kind)
{
    QPointer<Call> self(this);
    if (!_peerConnection)
        co_return std::nullopt;
    webrtc::SessionDescription description;
    if (kind == Negotiation::Offer)
        description = co_await _peerConnection->createOffer();
    else
        description = co_await _peerConnection->createAnswer();
    if (!self || ended() || !_peerConnection)
        co_return std::nullopt;
    // This starts the gathering of candidates, so _onLocalCandidate can run before the description
    // has been sent.
    co_await _peerConnection->setLocalDescription(description);
    if (!self || ended())
        co_return std::nullopt;
    co_return description;
}

QCoro::Task<void> Call::startOutgoing()
{
    QPointer<Call> self(this);
    const bool ready = co_await _setUp();
    if (!self || !ready)
        co_return;
    const std::optional<webrtc::SessionDescription> offer = co_await _describeLocally(Call::Negotiation::Offer);
    if (!self || !offer)
        co_return;
    send("offer", _descriptionData(*offer, false));
    // Started after the offer is out, so the time spent on opening the camera does not shorten the
    // ringing.
    _ringTimer->start(outgoingRingMs);
}

QCoro::Task<void> Call::acceptIncoming()
{
    QPointer<Call> self(this);
    // Set before the first wait: a second accept then finds the call no longer Incoming, and
    // neither does this account's own "accept" frame end it.
    _setState(CallState::Connecting);
    const bool ready = co_await _setUp();
    if (!self || !ready)
        co_return;
    const auto offer = remote_call_input::description(_offer, "offer");
    if (!offer)
        throw CallException(QStringLiteral("bad_offer"));
    // WebRTC needs the offer applied before it can create an answer. Candidates that arrived while
    // ringing can be added only after it as well.
    co_await _setRemote(*offer);
    if (!self || ended())
        co_return;
    co_await _flushRemoteIce();
    if (!self || ended() || !_peerConnection)
        co_return;
    const std::optional<webrtc::SessionDescription> answer = co_await _describeLocally(Call::Negotiation::Answer);
    if (!self || !answer)
        co_return;
    // Tells the account's other devices, which are still ringing, to end with Elsewhere.
    send("accept");
    send("answer", _descriptionData(*answer, false));
    // Video wished for before accepting a voice call: the answer said so; the camera's own
    // m-line needs an offer of ours.
    _reofferOnceAnswered =
        _video && !json::isExactlyTrue(_offer, "video") && !remote_call_input::hasVideoSection(offer->sdp);
    co_await _offerLateCamera();
}

QCoro::Task<void> Call::_setRemote(webrtc::SessionDescription description)
{
    // Checked before the description is applied, so changed fingerprints never reach the
    // connection.
    if (!_keepsFingerprints(description.sdp))
        throw CallException(QStringLiteral("fingerprint_changed"));
    QPointer<Call> self(this);
    if (_peerConnection)
        co_await _peerConnection->setRemoteDescription(description);
    // Only now may onIce add candidates directly. Those arriving during the wait above were
    // queued, and startup flushes them next.
    if (self)
        _remoteSet = true;
}

QCoro::Task<void> Call::onAnswer(Json data, QString fromDevice)
{
    const auto answer = remote_call_input::description(data, "answer");
    if (!answer)
        co_return;
    // From here on the manager takes negotiation and candidates from this device only, and new
    // local candidates are no longer held back unless older ones are still queued.
    _remoteDevice = fromDevice;
    Q_EMIT remoteDeviceChanged();
    _ringTimer->stop();
    _setState(CallState::Connecting);
    setRemoteVideo(json::isExactlyTrue(data, "video"));

    QPointer<Call> self(this);
    co_await _setRemote(*answer);
    if (!self || ended())
        co_return;
    // The queue is emptied before sending, so later candidates go out directly and still come
    // after these.
    const QList<Json> early = std::exchange(_pendingLocalIce, {});
    for (const Json &candidate : early)
        send("ice", candidate);
    co_await _flushRemoteIce();
    if (self)
        co_await _offerLateCamera();
}

QCoro::Task<void> Call::onIce(Json data)
{
    // Counted before parsing, so malformed candidates use up the allowance too. Past
    // maxCandidatesPerCall they are dropped, which also bounds the queue.
    if (ended() || ++_remoteCandidates > remote_call_input::maxCandidatesPerCall)
        co_return;
    const auto candidate = remote_call_input::candidate(data);
    if (!candidate)
        co_return;
    if (!_remoteSet || !_peerConnection) {
        _pendingRemoteIce.append(*candidate);
        co_return;
    }
    if (_withinMediaSections(*candidate))
        co_await _peerConnection->addIceCandidate(*candidate);
}

// The index counts from 0: with two media sections 0 and 1 pass and 2 is refused. Without a remote
// description nothing passes, which is why early candidates are queued first and checked when
// flushed.
bool Call::_withinMediaSections(const webrtc::IceCandidate &candidate) const
{
    const auto remote = _peerConnection ? _peerConnection->remoteDescription() : std::nullopt;
    return remote && candidate.sdpMLineIndex < remote_call_input::mediaSectionCount(remote->sdp);
}

QCoro::Task<void> Call::_flushRemoteIce()
{
    QPointer<Call> self(this);
    // The loop runs over its own copy, as onIce or dispose may touch the member while a candidate
    // is being added.
    const QList<webrtc::IceCandidate> queued = std::exchange(_pendingRemoteIce, {});
    for (const webrtc::IceCandidate &candidate : queued) {
        if (!_peerConnection)
            co_return;
        if (!_withinMediaSections(candidate))
            continue;
        co_await _peerConnection->addIceCandidate(candidate);
        if (!self || ended())
            co_return;
    }
}

QCoro::Task<void> Call::switchCamera()
{
    const auto videoTracks = _localStream ? _localStream->videoTracks() : QList<std::shared_ptr<webrtc::MediaTrack>>();
    if (videoTracks.isEmpty())
        co_return;
    co_await videoTracks.first()->switchCamera();
}

QCoro::Task<void> Call::dispose()
{
    _ringTimer->stop();
    _silenceTimer->stop();
    _reofferTimer->stop();
    QPointer<Call> self(this);
    // The members are emptied before the first wait. Coroutines that resume meanwhile find no
    // connection, and a second dispose finds nothing left to release twice.
    std::shared_ptr<webrtc::MediaStream> local = std::exchange(_localStream, nullptr);
    std::shared_ptr<webrtc::MediaStream> camera = std::exchange(_cameraStream, nullptr);
    std::shared_ptr<webrtc::MediaStream> remote = std::exchange(_remoteStream, nullptr);
    PeerConnectionPtr connection = std::exchange(_peerConnection, nullptr);
    co_await _release(std::move(local));
    co_await _release(std::move(camera));
    if (remote) {
        try {
            co_await remote->dispose();
        } catch (...) {
        }
    }
    if (connection) {
        // Cut off before closing, so that the state changes caused by close() do not come back as
        // a failure of the call.
        connection->disconnect(this);
        try {
            connection->close();
        } catch (...) {
        }
    }
    connection.reset();
    if (!self || !_viewsReady)
        co_return;
    // The views let go of their streams and the interface is told before the renderers themselves
    // are disposed of.
    _localRenderer->setStream(nullptr);
    _remoteRenderer->setStream(nullptr);
    Q_EMIT localShownChanged();
    Q_EMIT remoteShownChanged();
    try {
        co_await _localRenderer->dispose();
    } catch (...) {
    }
    if (!self)
        co_return;
    // A try of its own, so a failure of the local renderer does not keep the remote one from being
    // released.
    try {
        co_await _remoteRenderer->dispose();
    } catch (...) {
    }
}
