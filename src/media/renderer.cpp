// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/renderer.h"

#include "media/gst_runtime.h"
#include "media/sample_fanout.h"
#include "media/ui_mailbox.h"
#include "media/video_frames.h"

#include <mutex>
#include <optional>

namespace media {

// Carries video frames from the streaming thread to a QVideoSink on the UI thread through a slot
// for one frame. The consumer attached in setStream fills the slot, and posts _showLatest only if
// it was empty; _showLatest empties it and passes the frame on. The mutex guards this hand-over.
struct Renderer::Latest
{
    std::mutex mutex;
    std::optional<QVideoFrame> frame; // waiting for the UI thread; a newer one replaces it
};

Renderer::Renderer(QObject *parent)
    : webrtc::VideoRenderer(parent), _mailbox(std::make_shared<UiMailbox>(this)), _latest(std::make_shared<Latest>())
{
}

Renderer::~Renderer()
{
    _detachSource();
    _mailbox->close();
}

QCoro::Task<void> Renderer::initialise()
{
    co_await ensureStarted();
}

void Renderer::setStream(std::shared_ptr<webrtc::MediaStream> stream)
{
    _detachSource();
    _stream = std::move(stream);
    if (!_stream)
        return;
    const auto videoTracks = _stream->videoTracks();
    // Without a video track, or with a first one that is no SampleSource, the renderer keeps the
    // stream but shows nothing.
    const auto *source = videoTracks.isEmpty() ? nullptr : dynamic_cast<const SampleSource *>(videoTracks.first().get());
    if (!source)
        return;
    _source = source->samples();
    const auto mailbox = _mailbox;
    const auto latest = _latest;
    // The queued call runs only while this renderer lives: the mailbox is its own.
    Renderer *self = this;
    _consumerId = _source->attach([mailbox, latest, self](GstSample *sample) {
        QVideoFrame frame = toVideoFrame(sample);
        if (!frame.isValid())
            return;
        bool alreadyPosted = false;
        {
            const std::lock_guard lock(latest->mutex);
            // A full slot means a _showLatest is already on its way. Three frames arriving before
            // it runs cause one post, and only the third is shown.
            alreadyPosted = latest->frame.has_value();
            latest->frame = std::move(frame);
        }
        if (!alreadyPosted)
            mailbox->post([self] { self->_showLatest(); });
    });
}

void Renderer::setVideoSink(QVideoSink *sink)
{
    _sink = sink;
}

QCoro::Task<void> Renderer::dispose()
{
    setStream(nullptr);
    co_return;
}

void Renderer::_detachSource()
{
    if (_source)
        _source->detach(_consumerId);
    _source.reset();
    _consumerId = 0;
    const std::lock_guard lock(_latest->mutex);
    // Drops the old stream's waiting frame. A _showLatest still queued copes with an empty slot.
    _latest->frame.reset();
}

void Renderer::_showLatest()
{
    // Taken out under the lock but shown after it, so the sink's work does not hold up the
    // streaming thread.
    std::optional<QVideoFrame> frame;
    {
        const std::lock_guard lock(_latest->mutex);
        frame.swap(_latest->frame);
    }
    if (!frame)
        return;
    ++_framesShown;
    if (_sink)
        _sink->setVideoFrame(*frame);
    Q_EMIT frameShown();
}

} // namespace media
