// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/sample_fanout.h"
#include "media/webrtc.h"

#include <memory>

namespace media {

// A track the peer sends, decoded inside the peer connection's pipeline. Its video reaches
// renderers through its samples; its audio plays by itself.
class RemoteTrack final : public webrtc::MediaTrack, public SampleSource
{
public:
    explicit RemoteTrack(webrtc::TrackKind kind)
        : _kind(kind), _samples(std::make_shared<SampleFanout>(kind == webrtc::TrackKind::Audio)) { }

    webrtc::TrackKind kind() const override { return _kind; }
    bool enabled() const override { return !_samples->silenced(); }
    void setEnabled(bool enabled) override { _samples->setSilenced(!enabled); }
    // Ends with the peer connection.
    QCoro::Task<void> stop() override { co_return; }
    QCoro::Task<void> switchCamera() override { co_return; }
    std::shared_ptr<SampleFanout> samples() const override { return _samples; }

private:
    webrtc::TrackKind _kind;
    std::shared_ptr<SampleFanout> _samples;
};

} // namespace media
