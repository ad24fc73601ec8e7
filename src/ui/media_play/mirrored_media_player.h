// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/media_play/media_player.h"
#include "ui/media_play/media_thread_player.h"

#include <QPointer>

class QVideoFrame;
class QVideoSink;

// The program's player: a MediaThreadPlayer does the work on the media thread; this forwards
// the calls to it and answers from the state it last reported, so that neither the player's
// birth, its opening nor its end holds the UI thread. Frames reach the sink set here by queued
// calls.
class MirroredMediaPlayer final : public MediaPlayer
{
    Q_OBJECT

public:
    MirroredMediaPlayer();
    // The other half is deleted on its thread, later.
    ~MirroredMediaPlayer() override;

    void load(const QString &path) override;
    void play() override;
    void pause() override;
    void seek(qint64 milliseconds) override;
    void setVolume(double volume) override;
    void setVideoSink(QVideoSink *sink) override;

    Status status() const override { return _state.status; }
    bool isPlaying() const override { return _state.playing; }
    qint64 position() const override { return _state.position; }
    qint64 duration() const override { return _state.duration; }
    double volume() const override { return _volume; }
    QSize videoSize() const override { return _state.videoSize; }
    QString error() const override { return _state.error; }

private:
    template <typename Call> void send(Call call);
    void apply(const MediaThreadPlayer::State &state);
    void show(const QVideoFrame &frame);

    // Lives on the media thread and is only reached by queued calls; once that thread has
    // stopped it is gone.
    MediaThreadPlayer *_remote = nullptr;
    MediaThreadPlayer::State _state;
    double _volume = 1.0;
    QPointer<QVideoSink> _sink;
    bool _showing = false;
};
