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
    // To the next camera, in turn; nothing with one camera. The samples go on without a gap for
    // whoever is attached; the previous camera is released once the next one runs.
    QCoro::Task<void> switchCamera() override;
    std::shared_ptr<SampleFanout> samples() const override { return _samples; }

    // Stopped: the device is released (also after a device error).
    bool stopped() const { return _pipeline == nullptr; }

private:
    CaptureTrack(webrtc::TrackKind kind, std::shared_ptr<SampleFanout> samples, MediaSources sources,
                 webrtc::CaptureRequest request);
    void _watch(GstElement *pipeline);
    void _release();

    webrtc::TrackKind _kind;
    std::shared_ptr<SampleFanout> _samples;
    const MediaSources _sources;
    const webrtc::CaptureRequest _request;
    int _camera = 0;
    bool _switching = false;
    // False once this track is destroyed: a switch in flight must not touch it then.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    GstElement *_pipeline = nullptr;
    QObject _context; // where the bus's messages arrive
    std::shared_ptr<UiMailbox> _mailbox;
};

} // namespace media
