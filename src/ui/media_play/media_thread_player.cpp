// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/media_play/media_thread_player.h"

#include "ui/media_play/qt_media_player.h"

#include <QVideoSink>

#include <utility>

namespace {

// Drives a QtMediaPlayer and answers its changes with a snapshot of the whole state. start() has
// to come first, since the playback calls use _player unchecked. After play() a short timer
// compares the position with _playedFrom and reports the first difference, then stops. The sink
// belongs to another thread, so it is made and deleted there, and the player lets go of it before
// it is deleted.
constexpr int firstMoveLookMs = 4;
// A stream that has not moved by then is stalled; the round note's watchdog sees to that.
constexpr qint64 firstMoveWatchMs = 2000;

} // namespace

MediaThreadPlayer::MediaThreadPlayer()
{
    _firstMove.setInterval(firstMoveLookMs);
    connect(&_firstMove, &QTimer::timeout, this, &MediaThreadPlayer::watchFirstMove);
}

MediaThreadPlayer::~MediaThreadPlayer()
{
    // The player goes first, as it may use the sink until it is gone.
    _player.reset();
    dropSink();
}

void MediaThreadPlayer::start(QObject *sinks)
{
    _sinks = sinks;
    _player = std::make_unique<QtMediaPlayer>();
    MediaPlayer *player = _player.get();
    for (auto change : {&MediaPlayer::statusChanged, &MediaPlayer::playingChanged, &MediaPlayer::positionChanged,
                        &MediaPlayer::durationChanged, &MediaPlayer::videoSizeChanged})
        connect(player, change, this, &MediaThreadPlayer::report);
    // Passed on by itself: the end of the file has no field in State.
    connect(player, &MediaPlayer::finished, this, &MediaThreadPlayer::finished);
}

void MediaThreadPlayer::load(const QString &path)
{
    _player->load(path);
}

void MediaThreadPlayer::play()
{
    _player->play();
    // Read after play(), because playing again after the end starts from the beginning.
    _playedFrom = _player->position();
    _sincePlay.start();
    _firstMove.start();
    report();
}

void MediaThreadPlayer::pause()
{
    _firstMove.stop();
    _player->pause();
    report();
}

void MediaThreadPlayer::seek(qint64 milliseconds)
{
    _player->seek(milliseconds);
    // The starting point moves with the seek; otherwise the jump itself would pass for the first
    // move and end the watch too early.
    _playedFrom = _player->position();
    report();
}

void MediaThreadPlayer::setVolume(double volume)
{
    _player->setVolume(volume);
}

void MediaThreadPlayer::showPictures(bool show)
{
    // _sink itself tells whether pictures are on, so a repeated request makes no second sink.
    if (show == (_sink != nullptr))
        return;
    if (!show) {
        _player->setVideoSink(nullptr);
        dropSink();
        return;
    }
    QObject *sinks = _sinks;
    QVideoSink *sink = nullptr;
    // The sinks' thread never waits for this one, so this wait is short.
    QMetaObject::invokeMethod(sinks, [&sink, sinks] { sink = new QVideoSink(sinks); }, Qt::BlockingQueuedConnection);
    if (!sink)
        return; // the sinks' thread has ended: the program is ending
    _sink = sink;
    connect(_sink, &QVideoSink::videoFrameChanged, this, &MediaThreadPlayer::frameArrived);
    _player->setVideoSink(_sink);
}

void MediaThreadPlayer::dropSink()
{
    // The member is cleared at once; the sink is deleted later by its own thread's event loop.
    if (_sink)
        std::exchange(_sink, nullptr)->deleteLater();
}

void MediaThreadPlayer::watchFirstMove()
{
    // A pause, the end or a stream that stands still for over 2000 ms ends the watch, so the timer
    // does not run on for nothing.
    if (!_player->isPlaying() || _sincePlay.elapsed() > firstMoveWatchMs) {
        _firstMove.stop();
        return;
    }
    if (_player->position() != _playedFrom) {
        _firstMove.stop();
        report();
    }
}

void MediaThreadPlayer::report()
{
    // One snapshot per change, so the receiver need not piece together values from several
    // signals.
    Q_EMIT stateChanged({.status = _player->status(),
                         .playing = _player->isPlaying(),
                         .position = _player->position(),
                         .duration = _player->duration(),
                         .videoSize = _player->videoSize(),
                         .error = _player->error()});
}
