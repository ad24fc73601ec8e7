// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/media_play/media_player.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QVideoFrame>

#include <atomic>
#include <memory>

class QVideoSink;

// The players' thread's half of a MirroredMediaPlayer: Qt Multimedia's player made, used and
// destroyed on that thread, as Qt requires, with a video sink of its own on the sinks' thread.
// It tells its whole state after every change and hands each frame on; the UI side never
// reads it.
class MediaThreadPlayer : public QObject
{
    Q_OBJECT

public:
    struct State {
        MediaPlayer::Status status = MediaPlayer::Status::empty;
        bool playing = false;
        qint64 position = 0;
        qint64 duration = 0;
        QSize videoSize;
        QString error;
    };

    // Made on any thread and moved to the players' thread; the rest runs there.
    MediaThreadPlayer();
    ~MediaThreadPlayer() override;

    // Makes the player; before any other call. `sinks` lives on the sinks' thread.
    void start(QObject *sinks);
    void load(const QString &path);
    void play();
    void pause();
    void seek(qint64 milliseconds);
    void setVolume(double volume);
    // Frames are wanted or not.
    void showPictures(bool show);

    // The UI side has let go; the calls still queued for this are skipped, so that a bubble
    // scrolled past costs nothing more. The one call made from another thread.
    void abandon() { _abandoned = true; }
    bool abandoned() const { return _abandoned; }

Q_SIGNALS:
    void stateChanged(const MediaThreadPlayer::State &state);
    void finished();
    void frameArrived(const QVideoFrame &frame);

private:
    void report();
    void watchFirstMove();

    void dropSink();

    std::atomic<bool> _abandoned = false;
    QObject *_sinks = nullptr;
    // Lives on the sinks' thread; deleted there once the player has let go of it.
    QVideoSink *_sink = nullptr;
    std::unique_ptr<MediaPlayer> _player;
    // The backend tells the position only every 100 ms; the first move after play is looked
    // for more often, so that the UI knows without delay that the sound has started.
    QTimer _firstMove{this};
    QElapsedTimer _sincePlay;
    qint64 _playedFrom = 0;
};

Q_DECLARE_METATYPE(MediaThreadPlayer::State)
