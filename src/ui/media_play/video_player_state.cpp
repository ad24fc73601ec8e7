// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/media_play/video_player_state.h"

#include "ui/chat/view_timer.h"
#include "ui/media_play/duration_text.h"
#include "ui/media_play/file_wait.h"
#include "ui/media_play/media_focus.h"
#include "ui/media_play/media_player.h"
#include "ui/media_play/slider_position.h"

#include <QVideoSink>

// Takes one video page from its file to playback and on to its close. componentComplete calls
// open, which starts the given path or waits for the attachment's file; startPlayer then makes the
// player, and its first ready status starts playback and the hide timer. The getters read the
// player, except that a drag overrides the slider value and the position text. _opened and _closed
// make this a single pass: a second open does nothing, and neither does one after close.
VideoPlayerState::VideoPlayerState(QObject *parent) : QObject(parent), _timers(&ViewTimerFactory::qt()) { }

VideoPlayerState::~VideoPlayerState()
{
    close();
}

void VideoPlayerState::setTimers(ViewTimerFactory &timers)
{
    _timers = &timers;
    // The next scheduleHide then makes its timer from the new factory.
    _hideTimer.reset();
}

void VideoPlayerState::setPath(const QString &path)
{
    if (path == _path)
        return;
    _path = path;
    Q_EMIT pathChanged();
}

void VideoPlayerState::setAttachment(const QVariantMap &attachment)
{
    if (attachment == _attachment)
        return;
    _attachment = attachment;
    Q_EMIT attachmentChanged();
}

void VideoPlayerState::setFiles(AttachmentFiles *files)
{
    if (files == _files)
        return;
    _files = files;
    Q_EMIT filesChanged();
}

void VideoPlayerState::setVideoSink(QVideoSink *sink)
{
    if (sink == _sink)
        return;
    _sink = sink;
    if (_player)
        _player->setVideoSink(sink);
    Q_EMIT videoSinkChanged();
}

void VideoPlayerState::componentComplete()
{
    open();
}

void VideoPlayerState::open()
{
    if (_opened || _closed)
        return;
    // Set before the file is looked for, so a path or attachment changed later doesn't open a
    // second one. A non-empty path wins over the attachment.
    _opened = true;
    if (!_path.isEmpty()) {
        startPlayer(_path);
        return;
    }
    auto found = [this](std::optional<QString> path) {
        if (path)
            startPlayer(*path);
        else
            setError();
    };
    // Kept so that close can cut the wait; found uses this object.
    _waitForFile = whenFileReady(_files, _attachment, this, found);
}

void VideoPlayerState::startPlayer(const QString &path)
{
    if (_closed)
        return;
    _openedPath = path;
    Q_EMIT openedPathChanged();
    _player = MediaPlayer::create();
    MediaPlayer *player = _player.get();
    player->setVideoSink(_sink);
    connect(player, &MediaPlayer::statusChanged, this, &VideoPlayerState::onPlayerStatus);
    connect(player, &MediaPlayer::playingChanged, this, &VideoPlayerState::playingChanged);
    connect(player, &MediaPlayer::positionChanged, this, &VideoPlayerState::positionChanged);
    connect(player, &MediaPlayer::durationChanged, this, &VideoPlayerState::durationChanged);
    // Only noted here; toggle reads it to start again from the beginning.
    connect(player, &MediaPlayer::finished, this, [this] { _atEnd = true; });
    player->load(path);
    // load can fail before it returns. _player is tested again because a handler run during load
    // may have closed the page, and setError ignores a failure already reported.
    if (_player && _player->status() == MediaPlayer::Status::failed)
        onPlayerStatus();
}

void VideoPlayerState::onPlayerStatus()
{
    if (!_player || _closed)
        return;
    if (_player->status() == MediaPlayer::Status::failed) {
        setError();
        return;
    }
    // Only the first ready counts, so a later one can't restart a video that the user has paused.
    if (_player->status() != MediaPlayer::Status::ready || _initialised)
        return;
    _initialised = true;
    Q_EMIT initialisedChanged();
    Q_EMIT durationChanged();
    play();
    scheduleHide();
}

void VideoPlayerState::setError()
{
    if (_error)
        return;
    _error = true;
    Q_EMIT errorChanged();
}

bool VideoPlayerState::playing() const
{
    return _player && _player->isPlaying();
}

qint64 VideoPlayerState::position() const
{
    return _player ? _player->position() : 0;
}

qint64 VideoPlayerState::duration() const
{
    // After an error the length reads as unknown, which makes dragTo do nothing.
    return _player && !_error ? _player->duration() : 0;
}

QString VideoPlayerState::positionText() const
{
    return formatDuration(_drag ? seekTarget(*_drag, duration()) : position());
}

QString VideoPlayerState::durationText() const
{
    return formatDuration(duration());
}

double VideoPlayerState::sliderValue() const
{
    return sliderPosition(_drag, position(), duration());
}

double VideoPlayerState::volume() const
{
    return _player ? _player->volume() : 1.0;
}

void VideoPlayerState::play()
{
    if (!_player || _error)
        return;
    MediaPlayer *player = _player.get();
    // The callback holds the bare player pointer, so close releases the focus before it gives the
    // player up.
    MediaFocus::shared().claim(this, [player] { player->pause(); });
    _player->play();
}

void VideoPlayerState::toggle()
{
    if (!_initialised || _error)
        return;
    if (_player->isPlaying()) {
        _player->pause();
    } else {
        // At the end it starts again from the beginning.
        if (_atEnd || (duration() > 0 && position() >= duration()))
            _player->seek(0);
        _atEnd = false;
        play();
    }
    showControls();
}

void VideoPlayerState::seekBy(int seconds)
{
    if (!_initialised || _error)
        return;
    // Bounded by the start and, once known, the end.
    qint64 target = std::max<qint64>(0, position() + qint64(seconds) * 1000);
    if (duration() > 0)
        target = std::min(target, duration());
    // At 58000 of 60000 ms, a step of 5 s gives 63000 and is cut to 60000; at 3000 ms, a step of
    // -5 s gives 0.
    _player->seek(target);
    showControls();
}

void VideoPlayerState::showControls()
{
    setControlsShown(true);
    scheduleHide();
}

void VideoPlayerState::tap()
{
    if (_controlsShown)
        toggle();
    else
        showControls();
}

void VideoPlayerState::toggleVolume()
{
    if (_player) {
        // Sound comes back at full volume, not at the level it had before.
        _player->setVolume(_player->volume() != 0 ? 0.0 : 1.0);
        Q_EMIT volumeChanged();
    }
    showControls();
}

void VideoPlayerState::dragTo(double value)
{
    if (duration() <= 0)
        return;
    // A drag moves only the slider and the position text; the player seeks once, in endDrag.
    _drag = std::clamp(value, 0.0, 1.0);
    Q_EMIT positionChanged();
}

void VideoPlayerState::endDrag()
{
    if (!_drag)
        return;
    const qint64 target = seekTarget(*_drag, duration());
    // Cleared after the target is worked out but before the seek, so a position signal sent by the
    // seek already shows the player's own position. Released at 0.25 of 80000 ms, the target is
    // 20000.
    _drag.reset();
    if (_player)
        _player->seek(target);
    Q_EMIT positionChanged();
    scheduleHide();
}

void VideoPlayerState::scheduleHide()
{
    if (_closed)
        return;
    if (!_hideTimer) {
        // Playing is checked when the timer fires, not when it starts: if the video is paused by
        // then, the controls stay.
        _hideTimer = _timers->make(false, [this] {
            if (playing())
                setControlsShown(false);
        });
    }
    _hideTimer->start(hideAfterMs);
}

void VideoPlayerState::setControlsShown(bool shown)
{
    if (shown == _controlsShown)
        return;
    _controlsShown = shown;
    Q_EMIT controlsShownChanged();
}

void VideoPlayerState::close()
{
    if (_closed)
        return;
    // Set first, so that whatever the steps below set off finds open, startPlayer, onPlayerStatus
    // and scheduleHide closed. The destructor's call after an explicit close returns above.
    _closed = true;
    QObject::disconnect(_waitForFile);
    _hideTimer.reset();
    MediaFocus::shared().release(this);
    if (_player) {
        // The player lives on until the event loop deletes it, so its signals and the sink are
        // detached now.
        _player->disconnect(this);
        _player->setVideoSink(nullptr);
        // Deleted later: close may run inside one of the player's signals.
        _player.release()->deleteLater();
    }
}
