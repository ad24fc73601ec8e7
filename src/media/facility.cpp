// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/facility.h"

#include "media/capture_track.h"
#include "media/peer_connection.h"
#include "media/renderer.h"
#include "media/stream.h"

namespace media {

QCoro::Task<std::unique_ptr<webrtc::PeerConnection>> Facility::createPeerConnection(Json configuration,
                                                                                    webrtc::PeerOptions options)
{
    std::unique_ptr<webrtc::PeerConnection> peer = co_await PeerConnection::create(std::move(configuration), std::move(options), _sources);
    co_return peer;
}

QCoro::Task<std::shared_ptr<webrtc::MediaStream>> Facility::capture(webrtc::CaptureRequest request)
{
    // The facility may go while a device opens: only copies are used below.
    const MediaSources sources = _sources;
    // When the camera fails, the microphone already open closes with the stream.
    auto stream = std::make_shared<Stream>(QStringLiteral("local"));
    if (request.audio)
        stream->addTrack(co_await CaptureTrack::open(webrtc::TrackKind::Audio, sources, request));
    if (request.video)
        stream->addTrack(co_await CaptureTrack::open(webrtc::TrackKind::Video, sources, request));
    co_return stream;
}

std::shared_ptr<webrtc::MediaStream> Facility::emptyStream(QString label)
{
    return std::make_shared<Stream>(std::move(label));
}

std::unique_ptr<webrtc::VideoRenderer> Facility::createRenderer()
{
    return std::make_unique<Renderer>();
}

} // namespace media
