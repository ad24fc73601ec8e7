// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/webrtc.h"

#include <QPointer>
#include <QVideoSink>

#include <memory>

namespace media {

class SampleFanout;
class UiMailbox;

// Shows the first video track of a stream in a QVideoSink. Frames are converted on the
// streaming thread; only the newest waits for the UI thread, so a slow UI drops frames instead
// of queueing them.
class Renderer final : public webrtc::VideoRenderer
{
    Q_OBJECT

public:
    explicit Renderer(QObject *parent = nullptr);
    ~Renderer() override;

    QCoro::Task<void> initialise() override;
    void setStream(std::shared_ptr<webrtc::MediaStream> stream) override;
    std::shared_ptr<webrtc::MediaStream> stream() const override { return _stream; }
    void setVideoSink(QVideoSink *sink) override;
    QCoro::Task<void> dispose() override;

    QVideoSink *videoSink() const { return _sink; }
    // Frames handed to the sink so far.
    int framesShown() const { return _framesShown; }

Q_SIGNALS:
    void frameShown();

private:
    struct Latest;
    void _detachSource();
    void _showLatest();

    std::shared_ptr<webrtc::MediaStream> _stream;
    std::shared_ptr<SampleFanout> _source;
    int _consumerId = 0;
    QPointer<QVideoSink> _sink;
    std::shared_ptr<UiMailbox> _mailbox;
    std::shared_ptr<Latest> _latest;
    int _framesShown = 0;
};

} // namespace media
