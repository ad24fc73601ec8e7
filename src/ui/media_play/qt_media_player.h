// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/media_play/media_player.h"

#include <QMediaPlayer>

class QAudioOutput;

// MediaPlayer over QMediaPlayer, on the thread it was made on (the program's players make it on
// the media thread: MirroredMediaPlayer). It always has an audio output: without one, the GStreamer
// backend fails on any file with sound, and with one it still plays on a computer without a
// sound device (the system's fallback sink keeps the clock).
class QtMediaPlayer final : public MediaPlayer
{
    Q_OBJECT

public:
    QtMediaPlayer();
    ~QtMediaPlayer() override;

    void load(const QString &path) override;
    void play() override;
    void pause() override;
    void seek(qint64 milliseconds) override;
    void setVolume(double volume) override;
    void setVideoSink(QVideoSink *sink) override;

    Status status() const override { return _status; }
    bool isPlaying() const override;
    qint64 position() const override;
    qint64 duration() const override;
    double volume() const override;
    QSize videoSize() const override { return _videoSize; }
    QString error() const override { return _error; }

private:
    void onMediaStatus(QMediaPlayer::MediaStatus mediaStatus);
    void onError(QMediaPlayer::Error error, const QString &text);
    void setStatus(Status status);
    void readVideoSize();

    QMediaPlayer _player;
    QAudioOutput *_audio = nullptr;
    Status _status = Status::empty;
    QString _error;
    QSize _videoSize;
};
