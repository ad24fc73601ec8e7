// SPDX-License-Identifier: GPL-3.0-or-later
#include "loopback_call.h"

#include "async_test.h"
#include "media/media_error.h"
#include "media/sample_fanout.h"
#include "task_result.h"

namespace {

Json noIceServers()
{
    return Json::parse(R"({"iceServers": [], "sdpSemantics": "unified-plan"})");
}

void openEnd(LoopbackCall::End &end, media::MediaSources sources)
{
    end.facility = std::make_unique<media::Facility>(std::move(sources));
    webrtc::PeerOptions options;
    options.localAddresses = { QStringLiteral("127.0.0.1") };
    auto peer = resultOf(end.facility->createPeerConnection(noIceServers(), options));
    end.peer.reset(static_cast<media::PeerConnection *>(peer.release()));
    end.local = end.facility->emptyStream(QStringLiteral("local"));
}

} // namespace

LoopbackCall::LoopbackCall(int width, int height, int frameRate)
{
    openEnd(a, media::MediaSources::synthetic(440, width, height, frameRate));
    openEnd(b, media::MediaSources::synthetic(660, width, height, frameRate));
    _wire(a, b);
    _wire(b, a);
}

LoopbackCall::~LoopbackCall()
{
    hangUp();
}

void LoopbackCall::_wire(End &from, End &to)
{
    connect(from.peer.get(), &webrtc::PeerConnection::localCandidate, this,
            [this, &to](const webrtc::IceCandidate &candidate) { _deliver(to, candidate); });
    connect(from.peer.get(), &webrtc::PeerConnection::peerStateChanged, this,
            [&from](webrtc::PeerState state) { from.state = state; });
    connect(from.peer.get(), &webrtc::PeerConnection::remoteTrack, this,
            [&from](const std::shared_ptr<webrtc::MediaTrack> &track) {
                from.remoteTracks.append(track);
                if (track->kind() != webrtc::TrackKind::Video)
                    return;
                const auto frames = from.remoteFrames;
                dynamic_cast<media::SampleSource &>(*track).samples()->attach([frames](GstSample *) { ++*frames; });
            });
}

void LoopbackCall::_deliver(End &to, const webrtc::IceCandidate &candidate)
{
    if (candidate.candidate.isEmpty())
        return;
    if (!to.peer->remoteDescription()) {
        to.waiting.append(candidate);
        return;
    }
    const QString outcome = outcomeOf(to.peer->addIceCandidate(candidate));
    if (outcome != u"done")
        candidateErrors.append(outcome);
}

void LoopbackCall::_flush(End &to)
{
    const auto waiting = std::exchange(to.waiting, {});
    for (const auto &candidate : waiting)
        _deliver(to, candidate);
}

void LoopbackCall::addAudio()
{
    for (End *end : { &a, &b }) {
        webrtc::CaptureRequest request;
        const auto captured = resultOf(end->facility->capture(request));
        for (const auto &track : captured->tracks()) {
            end->local->addTrack(track);
            end->peer->addTrack(track, end->local);
        }
    }
}

void LoopbackCall::addVideo(End &end)
{
    webrtc::CaptureRequest request;
    request.audio = false;
    request.video = true;
    const auto captured = resultOf(end.facility->capture(request));
    const auto track = captured->videoTracks().first();
    end.local->addTrack(track);
    end.peer->addTrack(track, end.local);
}

void LoopbackCall::negotiate(End &offerer, End &answerer)
{
    try {
        _negotiate(offerer, answerer);
    } catch (const MediaError &error) {
        // The detail says what webrtcbin disliked.
        qWarning().noquote() << error.text() << error.detail();
        throw;
    }
}

void LoopbackCall::_negotiate(End &offerer, End &answerer)
{
    const auto offer = resultOf(offerer.peer->createOffer());
    resultOf(offerer.peer->setLocalDescription(offer));
    resultOf(answerer.peer->setRemoteDescription(offer));
    _flush(answerer);
    const auto answer = resultOf(answerer.peer->createAnswer());
    resultOf(answerer.peer->setLocalDescription(answer));
    resultOf(offerer.peer->setRemoteDescription(answer));
    _flush(offerer);
}

bool LoopbackCall::connected() const
{
    return a.state == webrtc::PeerState::Connected && b.state == webrtc::PeerState::Connected;
}

void LoopbackCall::hangUp()
{
    for (End *end : { &a, &b }) {
        if (end->peer)
            end->peer->close();
        if (end->local)
            resultOf(end->local->dispose());
        end->local.reset();
        end->remoteTracks.clear();
    }
}
