// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/media_play/video_posters.h"

#include "ui/media_play/media_player.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// A file that opens but never shows a picture (sound only, a broken stream) gives up then.
constexpr int frameWaitMs = 10000;

// Runs on a worker thread with its own copy of the frame handle. A 1920x1080 frame becomes 560x315
// and a smaller one keeps its size; a frame that can't be converted stays a null image, which
// onFrame reports as failed.
QImage scaledFrame(QVideoFrame frame)
{
    QImage image = frame.toImage();
    if (image.width() > VideoPosters::maxWidth)
        image = image.scaledToWidth(VideoPosters::maxWidth, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

VideoPosters &VideoPosters::shared()
{
    static VideoPosters posters;
    return posters;
}

void VideoPosters::request(const QString &path)
{
    if (path.isEmpty() || _posters.contains(path))
        return;
    // Stored as loading before it is queued, so a second request for the path returns above. A
    // failed path stays stored too and isn't tried again.
    _posters.insert(path, Poster{});
    _queue.append(path);
    if (!_busy) {
        _busy = true;
        next();
    }
}

// Drops the last file's player, then the sink it drew into, and opens the next path in the queue.
// It runs again after each finish until the queue is empty.
void VideoPosters::next()
{
    _player.reset();
    _sink.reset();
    _current.clear();
    if (_queue.isEmpty()) {
        _busy = false;
        return;
    }
    _current = _queue.takeFirst();
    const quint64 generation = ++_generation;
    _sink = std::make_unique<QVideoSink>();
    _player = MediaPlayer::create();
    connect(_sink.get(), &QVideoSink::videoFrameChanged, this, &VideoPosters::onFrame);
    connect(_player.get(), &MediaPlayer::statusChanged, this, &VideoPosters::onStatus);
    _player->setVideoSink(_sink.get());
    // Silent: the picture is all a tile wants.
    _player->setVolume(0);
    // This timer is never cancelled. finish raises _generation, so a timer left from an earlier
    // file no longer matches and does nothing.
    QTimer::singleShot(frameWaitMs, this, [this, generation] {
        if (generation == _generation && !_current.isEmpty())
            finish(Poster{.status = Poster::Status::failed});
    });
    _player->load(_current);
    // If the status signal has already reported the failure, _current is empty and onStatus
    // returns.
    if (_player && _player->status() == MediaPlayer::Status::failed)
        onStatus();
}

void VideoPosters::onStatus()
{
    if (!_player || _current.isEmpty())
        return;
    if (_player->status() == MediaPlayer::Status::failed)
        finish(Poster{.status = Poster::Status::failed});
    else if (_player->status() == MediaPlayer::Status::ready)
        _player->pause(); // shows the first frame without playing
}

void VideoPosters::onFrame(const QVideoFrame &frame)
{
    if (!_player || !frame.isValid() || _current.isEmpty())
        return;
    // Copied now, because the wait may run out and another file may be current before the worker
    // is done.
    const QString path = _current;
    const qint64 duration = _player->duration();
    const quint64 generation = _generation;
    // The sink and player go at once; the picture is converted on a worker.
    _sink->disconnect(this);
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, path, duration, generation, size = frame.size()] {
        watcher->deleteLater();
        const QImage image = watcher->result();
        // The file timed out during the conversion, and its failed poster stands.
        if (generation != _generation || path != _current)
            return;
        finish(Poster{.status = image.isNull() ? Poster::Status::failed : Poster::Status::ready,
                      .frame = image, .videoSize = size, .duration = duration});
    });
    watcher->setFuture(QtConcurrent::run(scaledFrame, frame));
}

void VideoPosters::finish(Poster poster)
{
    const QString path = _current;
    // Stored before ready is sent, since a listener reads the poster from inside that signal.
    _posters.insert(path, std::move(poster));
    ++_generation;
    // Not inside the player's own signal.
    QTimer::singleShot(0, this, &VideoPosters::next);
    // Makes late status and frame calls return early. _busy stays true until next runs, so a
    // request made from a ready handler only joins the queue.
    _current.clear();
    if (_player)
        _player->disconnect(this);
    Q_EMIT ready(path);
}
