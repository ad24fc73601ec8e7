// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

class MediaPlayer;
class QVideoFrame;
class QVideoSink;

// The first frame, size and duration of local video files, for the tiles in bubbles. One file
// is opened at a time and let go once its first frame is there, so a chat full of videos holds
// no decoder; the answers stay for the run.
class VideoPosters : public QObject
{
    Q_OBJECT

public:
    struct Poster
    {
        enum class Status { loading, ready, failed };
        Status status = Status::loading;
        QImage frame; // at most maxWidth wide
        QSize videoSize;
        qint64 duration = 0;
    };

    static constexpr int maxWidth = 560;

    static VideoPosters &shared();

    // Starts finding the poster unless it is known or on its way; `ready(path)` tells when it is.
    void request(const QString &path);
    // Loading for a path not asked yet.
    Poster poster(const QString &path) const { return _posters.value(path); }

Q_SIGNALS:
    void ready(const QString &path);

private:
    void next();
    void onStatus();
    void onFrame(const QVideoFrame &frame);
    void finish(Poster poster);

    QHash<QString, Poster> _posters;
    QStringList _queue;
    QString _current;
    std::unique_ptr<MediaPlayer> _player;
    std::unique_ptr<QVideoSink> _sink;
    quint64 _generation = 0;
    // A file is being opened, or the next one is about to be.
    bool _busy = false;
};
