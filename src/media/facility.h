// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/media_sources.h"
#include "media/webrtc.h"

namespace media {

// The WebRTC facility over GStreamer. Which devices it opens (or which synthetic sources, in
// tests) is fixed when it is made.
class Facility final : public webrtc::Facility
{
public:
    explicit Facility(MediaSources sources = MediaSources::devices()) : _sources(std::move(sources)) { }

    QCoro::Task<std::unique_ptr<webrtc::PeerConnection>> createPeerConnection(Json configuration,
                                                                              webrtc::PeerOptions options) override;
    // Throws MediaError("capture_failed") or ("no_camera"); nothing stays open then.
    QCoro::Task<std::shared_ptr<webrtc::MediaStream>> capture(webrtc::CaptureRequest request) override;
    std::shared_ptr<webrtc::MediaStream> emptyStream(QString label) override;
    std::unique_ptr<webrtc::VideoRenderer> createRenderer() override;

private:
    MediaSources _sources;
};

} // namespace media
