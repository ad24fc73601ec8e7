// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/media_play/attachment_playback.h"

#include "ui/media_play/file_wait.h"
#include "ui/media_play/media_focus.h"
#include "ui/media_play/media_player.h"

#include <optional>

// Waits for an attachment's file, loads it into a player and passes the player's news on as its
// own signals. open() waits, openFile() makes the player, and onStatus() reports it ready or
// failed. _busy covers the time from open() to ready, and drop() resets everything, after which
// open() works again. The timer limits the loading, not the wait for the file.
AttachmentPlayback::AttachmentPlayback(QObject *owner, int openingLimitMs)
    : QObject(owner), _owner(owner), _makePlayer([] { return MediaPlayer::create(); })
{
    _openingLimit.setSingleShot(true);
    _openingLimit.setInterval(openingLimitMs);
    connect(&_openingLimit, &QTimer::timeout, this, [this] {
        if (_player && !_ready)
            fail();
    });
}

AttachmentPlayback::~AttachmentPlayback()
{
    MediaFocus::shared().release(_owner);
    QObject::disconnect(_waitForFile);
}

bool AttachmentPlayback::playing() const
{
    return isReady() && _player->isPlaying();
}

void AttachmentPlayback::open(AttachmentFiles *files, const QVariantMap &attachment)
{
    if (_busy || _player)
        return;
    _busy = true;
    auto found = [this](std::optional<QString> path) {
        if (path)
            openFile(*path);
        else
            fail();
    };
    _waitForFile = whenFileReady(files, attachment, this, found);
}

void AttachmentPlayback::openFile(const QString &path)
{
    _player = _makePlayer();
    _ready = false;
    _atEnd = false;
    MediaPlayer *player = _player.get();
    connect(player, &MediaPlayer::statusChanged, this, &AttachmentPlayback::onStatus);
    connect(player, &MediaPlayer::positionChanged, this, [this, player] {
        // After the end a stopped player may still report its position, which would undo the 0
        // sent by the finished handler.
        if (_atEnd && !player->isPlaying())
            return;
        Q_EMIT positionMoved(player->position());
    });
    connect(player, &MediaPlayer::finished, this, [this] {
        _atEnd = true;
        Q_EMIT positionMoved(0);
        Q_EMIT finished();
    });
    Q_EMIT made(player);
    // A limit of zero or less means loading may take any time.
    if (_openingLimit.interval() > 0)
        _openingLimit.start();
    player->load(path);
    // A missing file fails at once.
    if (_player && _player->status() == MediaPlayer::Status::failed)
        onStatus();
}

void AttachmentPlayback::onStatus()
{
    if (!_player)
        return;
    switch (_player->status()) {
    case MediaPlayer::Status::ready:
        // A repeated ready is ignored, so opened() goes out once per player.
        if (_ready)
            return;
        _ready = true;
        _busy = false;
        _openingLimit.stop();
        Q_EMIT opened();
        break;
    case MediaPlayer::Status::failed:
        fail();
        break;
    default:
        break;
    }
}

void AttachmentPlayback::play()
{
    if (!isReady())
        return;
    MediaPlayer *player = _player.get();
    // The callback holds the bare player pointer, so drop() releases the focus before it lets the
    // player go.
    MediaFocus::shared().claim(_owner, [player] { player->pause(); });
    _atEnd = false;
    player->play();
}

void AttachmentPlayback::seek(qint64 milliseconds)
{
    if (!_player)
        return;
    _atEnd = false;
    _player->seek(milliseconds);
}

void AttachmentPlayback::drop()
{
    QObject::disconnect(_waitForFile);
    _openingLimit.stop();
    MediaFocus::shared().release(_owner);
    if (_player) {
        // A dropped player tells no one anything more.
        _player->disconnect();
        // Deleted later, because drop() can run inside one of the player's own signals, through
        // onStatus() and fail().
        _player.release()->deleteLater();
    }
    _busy = false;
    _ready = false;
    _atEnd = false;
}

void AttachmentPlayback::fail()
{
    // Reset before the signal, so a listener can call open() again from failed().
    drop();
    Q_EMIT failed();
}
