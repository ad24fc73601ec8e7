// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <memory>

class AttachmentFiles;
class MediaPlayer;

// What the bubbles' players share: finding the attachment's file, making the player, telling
// once whether it opened, the one media focus, and a position that stays at zero after the end.
// The view states keep only what they show.
class AttachmentPlayback : public QObject
{
    Q_OBJECT

public:
    using PlayerFactory = std::function<std::unique_ptr<MediaPlayer>()>;

    // `owner` is the state whose focus this is. A player still opening after openingLimitMs
    // (when above zero) counts as failed: a damaged file can leave it opening for ever.
    AttachmentPlayback(QObject *owner, int openingLimitMs);
    ~AttachmentPlayback() override;

    // Tests play through their own players.
    void setPlayerFactory(PlayerFactory factory) { _makePlayer = std::move(factory); }

    // Finds the file and opens it; nothing while that runs or once a player is there.
    void open(AttachmentFiles *files, const QVariantMap &attachment);
    bool busy() const { return _busy; }
    bool isReady() const { return _player && _ready; }
    MediaPlayer *player() const { return _player.get(); }
    bool playing() const;
    bool atEnd() const { return _atEnd; }

    // Plays from where it stands; whatever played before pauses first.
    void play();
    void seek(qint64 milliseconds);
    // Forgets the player (deleted later: this may run inside its own signal), the wait for the
    // file and the focus.
    void drop();

Q_SIGNALS:
    // A new player, before it loads: connect to it here.
    void made(MediaPlayer *player);
    void opened();
    // No file, or the player could not open it. The player is dropped already.
    void failed();
    // The player's position, back to zero at the end; a late report of the last one is ignored.
    void positionMoved(qint64 position);
    void finished();

private:
    void openFile(const QString &path);
    void onStatus();
    void fail();

    QObject *_owner;
    PlayerFactory _makePlayer;
    std::unique_ptr<MediaPlayer> _player;
    QMetaObject::Connection _waitForFile;
    QTimer _openingLimit;
    bool _busy = false;
    bool _ready = false;
    bool _atEnd = false;
};
