// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/media_play/qt_media_player.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaMetaData>
#include <QUrl>
#include <QVideoSink>

#include <algorithm>

QtMediaPlayer::QtMediaPlayer() : _audio(new QAudioOutput(this))
{
    _player.setAudioOutput(_audio);
    connect(&_player, &QMediaPlayer::mediaStatusChanged, this, &QtMediaPlayer::onMediaStatus);
    connect(&_player, &QMediaPlayer::errorOccurred, this, &QtMediaPlayer::onError);
    connect(&_player, &QMediaPlayer::playbackStateChanged, this, &MediaPlayer::playingChanged);
    connect(&_player, &QMediaPlayer::positionChanged, this, &MediaPlayer::positionChanged);
    connect(&_player, &QMediaPlayer::durationChanged, this, &MediaPlayer::durationChanged);
    connect(&_player, &QMediaPlayer::metaDataChanged, this, &QtMediaPlayer::readVideoSize);
}

void QtMediaPlayer::readVideoSize()
{
    const QSize size = _player.metaData().value(QMediaMetaData::Resolution).toSize();
    if (size.isValid() && size != _videoSize) {
        _videoSize = size;
        Q_EMIT videoSizeChanged();
    }
}

QtMediaPlayer::~QtMediaPlayer()
{
    // The backend still sends state changes while it stops; nobody listens any more.
    _player.disconnect(this);
    // No stop() first: on a paused player it seeks back to the start, and the pipeline taken down
    // while that seek refills it can crash libav's video decoder (gst-libav 1.22 drains at the end
    // of the stream into a flushing pool and touches a null frame). The destructor stops it alone.
}

void QtMediaPlayer::load(const QString &path)
{
    _error.clear();
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        _error = QStringLiteral("no such file");
        setStatus(Status::failed);
        return;
    }
    setStatus(Status::loading);
    _player.setSource(QUrl::fromLocalFile(path));
}

void QtMediaPlayer::play()
{
    if (_status != Status::ready)
        return;
    if (_player.mediaStatus() == QMediaPlayer::EndOfMedia)
        _player.setPosition(0);
    _player.play();
}

void QtMediaPlayer::pause()
{
    if (_status == Status::ready)
        _player.pause();
}

void QtMediaPlayer::seek(qint64 milliseconds)
{
    if (_status == Status::ready)
        _player.setPosition(std::max<qint64>(0, milliseconds));
}

void QtMediaPlayer::setVolume(double volume)
{
    _audio->setVolume(static_cast<float>(std::clamp(volume, 0.0, 1.0)));
}

void QtMediaPlayer::setVideoSink(QVideoSink *sink)
{
    _player.setVideoSink(sink);
}

bool QtMediaPlayer::isPlaying() const
{
    return _player.playbackState() == QMediaPlayer::PlayingState;
}

qint64 QtMediaPlayer::position() const
{
    return _player.position();
}

qint64 QtMediaPlayer::duration() const
{
    return std::max<qint64>(0, _player.duration());
}

double QtMediaPlayer::volume() const
{
    return _audio->volume();
}

void QtMediaPlayer::onMediaStatus(QMediaPlayer::MediaStatus mediaStatus)
{
    switch (mediaStatus) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferedMedia:
        if (_status == Status::loading) {
            readVideoSize();
            setStatus(Status::ready);
        }
        break;
    case QMediaPlayer::EndOfMedia:
        Q_EMIT finished();
        break;
    case QMediaPlayer::InvalidMedia:
        if (_error.isEmpty())
            _error = _player.errorString();
        setStatus(Status::failed);
        break;
    default:
        break;
    }
}

void QtMediaPlayer::onError(QMediaPlayer::Error error, const QString &text)
{
    if (error == QMediaPlayer::NoError)
        return;
    _error = text.isEmpty() ? QStringLiteral("playback failed") : text;
    // A file that played can still fail later (a truncated stream): it stops then.
    setStatus(Status::failed);
    Q_EMIT playingChanged();
}

void QtMediaPlayer::setStatus(Status status)
{
    if (status == _status)
        return;
    _status = status;
    Q_EMIT statusChanged();
}
