// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/sample_fanout.h"
#include "media/webrtc.h"

#include <memory>

namespace media {

// A track the peer sends, decoded inside the peer connection's pipeline. Its video reaches
// renderers through its samples; its audio plays by itself, through a volume element that a
// disabled track mutes.
class RemoteTrack final : public webrtc::MediaTrack, public SampleSource
{
public:
    // playback: the audio's volume element (a reference is taken), or null.
    RemoteTrack(webrtc::TrackKind kind, GstElement *playback = nullptr)
        : _kind(kind), _samples(std::make_shared<SampleFanout>(kind == webrtc::TrackKind::Audio)),
          _playback(playback ? GST_ELEMENT(gst_object_ref(playback)) : nullptr) { }
    ~RemoteTrack() override
    {
        if (_playback)
            gst_object_unref(_playback);
    }
    RemoteTrack(const RemoteTrack &) = delete;
    RemoteTrack &operator=(const RemoteTrack &) = delete;

    webrtc::TrackKind kind() const override { return _kind; }
    bool enabled() const override { return !_samples->silenced(); }
    void setEnabled(bool enabled) override
    {
        _samples->setSilenced(!enabled);
        if (_playback)
            g_object_set(_playback, "mute", enabled ? FALSE : TRUE, nullptr);
    }
    // Ends with the peer connection.
    QCoro::Task<void> stop() override { co_return; }
    QCoro::Task<void> switchCamera() override { co_return; }
    std::shared_ptr<SampleFanout> samples() const override { return _samples; }

private:
    webrtc::TrackKind _kind;
    std::shared_ptr<SampleFanout> _samples;
    GstElement *_playback;
};

} // namespace media
