// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/media_play/mirrored_media_player.h"

#include "ui/media_play/media_thread.h"

#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <utility>

// Gives the UI thread a player whose work is done on the players' thread. Commands go out through
// send() as queued calls, which return at once and run in the order they were made. Answers come
// back as whole states, which apply() stores and turns into signals for the fields that differ.
// The remote half may be gone once the threads have stopped, so after construction
// media_thread::running() is asked before _remote is used.
std::unique_ptr<MediaPlayer> MediaPlayer::create()
{
    return std::make_unique<MirroredMediaPlayer>();
}

MirroredMediaPlayer::MirroredMediaPlayer()
{
    QObject *players = media_thread::players();
    QObject *sinks = media_thread::sinks();
    // _remote stays null then: load() reports a failure and the other commands do nothing.
    if (!players)
        return;
    _remote = new MediaThreadPlayer;
    connect(_remote, &MediaThreadPlayer::stateChanged, this, &MirroredMediaPlayer::apply);
    connect(_remote, &MediaThreadPlayer::finished, this, &MediaPlayer::finished);
    connect(_remote, &MediaThreadPlayer::frameArrived, this, &MirroredMediaPlayer::show);
    _remote->moveToThread(players->thread());
    // The first call queued, so start() runs before any command. The parent is set over there
    // because a QObject and its parent must live on the same thread.
    send([players, sinks](MediaThreadPlayer &remote) {
        remote.setParent(players);
        remote.start(sinks);
    });
}

MirroredMediaPlayer::~MirroredMediaPlayer()
{
    if (!_remote || !media_thread::running())
        return;
    // Set before the deletion is queued, so commands still ahead of it are skipped.
    _remote->abandon();
    _remote->deleteLater();
}

template <typename Call> void MirroredMediaPlayer::send(Call call)
{
    if (!_remote || !media_thread::running())
        return;
    QMetaObject::invokeMethod(
        _remote,
        [remote = _remote, call = std::move(call)] {
            // Asked when the call runs, not when it is queued, to catch a player let go in
            // between.
            if (!remote->abandoned())
                call(*remote);
        },
        Qt::QueuedConnection);
}

void MirroredMediaPlayer::load(const QString &path)
{
    if (!_remote || !media_thread::running()) {
        // Goes through apply(), so listeners hear of the failure as they would of any other.
        apply({.status = Status::failed, .error = QStringLiteral("no media thread")});
        return;
    }
    // Shown without waiting for the other thread. The fields left out fall back to their defaults,
    // which clears the last file's length, position and picture size.
    apply({.status = Status::loading});
    send([path](MediaThreadPlayer &remote) { remote.load(path); });
}

void MirroredMediaPlayer::play()
{
    send([](MediaThreadPlayer &remote) { remote.play(); });
}

void MirroredMediaPlayer::pause()
{
    send([](MediaThreadPlayer &remote) { remote.pause(); });
}

void MirroredMediaPlayer::seek(qint64 milliseconds)
{
    send([milliseconds](MediaThreadPlayer &remote) { remote.seek(milliseconds); });
}

void MirroredMediaPlayer::setVolume(double volume)
{
    // Clamped once, so both sides hold the same value: 1.4 becomes 1.0.
    _volume = std::clamp(volume, 0.0, 1.0);
    send([volume = _volume](MediaThreadPlayer &remote) { remote.setVolume(volume); });
}

void MirroredMediaPlayer::setVideoSink(QVideoSink *sink)
{
    _sink = sink;
    if (std::exchange(_showing, sink != nullptr) != _showing)
        send([show = _showing](MediaThreadPlayer &remote) { remote.showPictures(show); });
}

void MirroredMediaPlayer::show(const QVideoFrame &frame)
{
    // A frame already on its way can still arrive after the sink was taken away.
    if (_sink)
        _sink->setVideoFrame(frame);
}

void MirroredMediaPlayer::apply(const MediaThreadPlayer::State &state)
{
    // Stored before any signal, so a slot sees the new state whichever signal called it. If only
    // the position went from 100 to 200, only positionChanged is sent.
    const MediaThreadPlayer::State was = std::exchange(_state, state);
    // The length and the picture's size are known before anyone hears the file is open.
    if (state.duration != was.duration)
        Q_EMIT durationChanged();
    if (state.videoSize != was.videoSize)
        Q_EMIT videoSizeChanged();
    if (state.position != was.position)
        Q_EMIT positionChanged();
    if (state.status != was.status)
        Q_EMIT statusChanged();
    if (state.playing != was.playing)
        Q_EMIT playingChanged();
}
