// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/media_sources.h"
#include "media/sample_fanout.h"
#include "media/webrtc.h"

#include <QObject>

#include <memory>

namespace media {

class UiMailbox;

// One captured microphone or camera, in a pipeline of its own that ends in an appsink: raw
// 48 kHz mono audio, or I420 video. Peer connections and renderers attach to its samples.
class CaptureTrack final : public webrtc::MediaTrack, public SampleSource
{
public:
    // Opens the device off the UI thread. Throws MediaError("capture_failed") when the source
    // cannot be made or started, ("no_camera") when there is no camera.
    static QCoro::Task<std::shared_ptr<CaptureTrack>> open(webrtc::TrackKind kind, MediaSources sources,
                                                           webrtc::CaptureRequest request);
    ~CaptureTrack() override;

    webrtc::TrackKind kind() const override { return _kind; }
    bool enabled() const override { return !_samples->silenced(); }
    void setEnabled(bool enabled) override { _samples->setSilenced(!enabled); }
    QCoro::Task<void> stop() override;
    // Desktops have one camera as a rule: nothing to switch to.
    QCoro::Task<void> switchCamera() override;
    std::shared_ptr<SampleFanout> samples() const override { return _samples; }

    // Stopped: the device is released (also after a device error).
    bool stopped() const { return _pipeline == nullptr; }

private:
    CaptureTrack(webrtc::TrackKind kind, std::shared_ptr<SampleFanout> samples);
    void _release();

    webrtc::TrackKind _kind;
    std::shared_ptr<SampleFanout> _samples;
    GstElement *_pipeline = nullptr;
    QObject _context; // where the bus's messages arrive
    std::shared_ptr<UiMailbox> _mailbox;
};

} // namespace media
