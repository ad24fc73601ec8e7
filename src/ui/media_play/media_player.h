// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

class QVideoSink;

// Playback of one local audio or video file: voice, round notes, audio and video attachments all
// play through this. Loading is asynchronous; `status` tells when the file is ready or failed.
class MediaPlayer : public QObject
{
    Q_OBJECT

public:
    enum class Status { empty, loading, ready, failed };

    using QObject::QObject;

    // The program's player (Qt Multimedia).
    static std::unique_ptr<MediaPlayer> create();

    virtual void load(const QString &path) = 0;
    // After the end, play starts again from the beginning.
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seek(qint64 milliseconds) = 0;
    // 0..1.
    virtual void setVolume(double volume) = 0;
    // Where the picture goes; null for none.
    virtual void setVideoSink(QVideoSink *sink) = 0;

    virtual Status status() const = 0;
    virtual bool isPlaying() const = 0;
    virtual qint64 position() const = 0;
    // 0 while unknown.
    virtual qint64 duration() const = 0;
    virtual double volume() const = 0;
    // Empty for audio and while unknown.
    virtual QSize videoSize() const = 0;
    // What went wrong, for the log; the views show their own text.
    virtual QString error() const = 0;

Q_SIGNALS:
    void statusChanged();
    void playingChanged();
    void positionChanged();
    void durationChanged();
    void videoSizeChanged();
    // Played to the end; the player has stopped there.
    void finished();
};
