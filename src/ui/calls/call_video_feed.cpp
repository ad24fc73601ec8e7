// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/calls/call_video_feed.h"

#include "media/webrtc.h"

// Joins a renderer and a video sink that may be set in either order: each setter detaches the old
// pair, stores its half and connects once both exist.
CallVideoFeed::~CallVideoFeed()
{
    _release();
}

QObject *CallVideoFeed::renderer() const
{
    return _renderer.data();
}

void CallVideoFeed::setRenderer(QObject *renderer)
{
    auto *next = qobject_cast<webrtc::VideoRenderer *>(renderer);
    if (next == _renderer)
        return;
    // This must precede the assignment, since _release() reaches the old renderer only through
    // _renderer, which would otherwise keep feeding the sink.
    _release();
    _renderer = next;
    _connect();
    Q_EMIT rendererChanged();
}

void CallVideoFeed::setVideoSink(QVideoSink *sink)
{
    if (sink == _sink)
        return;
    _release();
    _sink = sink;
    _connect();
    Q_EMIT videoSinkChanged();
}

void CallVideoFeed::_release()
{
    if (_renderer)
        _renderer->setVideoSink(nullptr);
}

void CallVideoFeed::_connect()
{
    if (_renderer && _sink)
        _renderer->setVideoSink(_sink);
}
