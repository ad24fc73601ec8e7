// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/notes_ui/round_video_note_state.h"

#include "notes/note_names.h"
#include "ui/media_play/duration_text.h"
#include "ui/media_play/media_player.h"

#include <QVideoSink>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

// Plays one round video note. load() hands the attachment to _playback, which reports back by
// signals: a made player gets the sink and its connections, an opened one plays or rests on its
// first frame, and a failure resets the state. Small files load as soon as the component is
// complete, others at the first tap. While the note plays, a repeating timer compares positions
// and nudges a player that has stopped moving.
RoundVideoNoteState::RoundVideoNoteState(QObject *parent)
    : QObject(parent), _playback(this, openingLimitMs)
{
    _watchdog.setInterval(watchdogMs);
    connect(&_watchdog, &QTimer::timeout, this, &RoundVideoNoteState::watchdogTick);
    connect(&_playback, &AttachmentPlayback::made, this, &RoundVideoNoteState::connectPlayer);
    connect(&_playback, &AttachmentPlayback::opened, this, &RoundVideoNoteState::onOpened);
    connect(&_playback, &AttachmentPlayback::failed, this, &RoundVideoNoteState::fail);
}

RoundVideoNoteState::~RoundVideoNoteState()
{
    _watchdog.stop();
}

void RoundVideoNoteState::setAttachment(const QVariantMap &attachment)
{
    if (attachment == _attachment)
        return;
    _attachment = attachment;
    // The length read from the file name stands in until the player knows its own duration; a name
    // that is not a round note's gives 0.
    _total = notes::roundInfo(attachment.value(u"name"_s).toString()).value_or(0);
    Q_EMIT attachmentChanged();
    Q_EMIT progressChanged();
}

void RoundVideoNoteState::setFiles(AttachmentFiles *files)
{
    if (files == _files)
        return;
    _files = files;
    Q_EMIT filesChanged();
}

QObject *RoundVideoNoteState::videoSink() const
{
    return _sink;
}

void RoundVideoNoteState::setVideoSink(QObject *sink)
{
    // Anything that is not a QVideoSink becomes null here, which takes the sink away from the
    // player.
    auto *videoSink = qobject_cast<QVideoSink *>(sink);
    if (videoSink == _sink)
        return;
    _sink = videoSink;
    if (MediaPlayer *player = _playback.player())
        player->setVideoSink(_sink);
    Q_EMIT videoSinkChanged();
}

bool RoundVideoNoteState::playing() const
{
    return _playback.playing();
}

// The player's own duration wins once it is above 0. With 0 from the player and 5000 from the
// name, the result is 5000.
qint64 RoundVideoNoteState::length() const
{
    const qint64 known = ready() ? _playback.player()->duration() : 0;
    return known > 0 ? known : _total;
}

double RoundVideoNoteState::progress() const
{
    const qint64 total = length();
    if (total <= 0 || !ready())
        return 0;
    return std::clamp(double(_playback.player()->position()) / double(total), 0.0, 1.0);
}

QString RoundVideoNoteState::timeText() const
{
    // Shows the position while playing and the whole length otherwise, so a paused note shows its
    // length, not where it stopped.
    return formatDuration(playing() ? _playback.player()->position() : length());
}

void RoundVideoNoteState::componentComplete()
{
    // QML has set the initial properties by now, so the attachment's size can be read and the file
    // opened.
    const qint64 size = _attachment.value(u"size"_s).toLongLong();
    if (size < preloadLimit)
        load(false);
}

void RoundVideoNoteState::toggle()
{
    if (!ready()) {
        // A tap while a preload runs plays once it is open.
        if (_loading)
            _playWhenReady = true;
        else
            load(true);
        return;
    }
    if (_playback.playing())
        _playback.player()->pause();
    else
        play();
}

void RoundVideoNoteState::load(bool play)
{
    // One opening at a time: with a player made or a load under way, a further call changes
    // nothing, not even the wish to play.
    if (_playback.player() || _loading)
        return;
    // The flags are set before open(), so that any answer, even one from within the call, finds
    // them in place.
    _playWhenReady = play;
    _failed = false;
    setLoading(true);
    _playback.open(_files, _attachment);
}

void RoundVideoNoteState::connectPlayer(MediaPlayer *player)
{
    // Hands over a sink that was set before the player existed; later changes go through
    // setVideoSink.
    player->setVideoSink(_sink);
    connect(player, &MediaPlayer::playingChanged, this, [this] {
        Q_EMIT stateChanged();
        Q_EMIT progressChanged();
    });
    connect(player, &MediaPlayer::positionChanged, this, &RoundVideoNoteState::progressChanged);
    connect(player, &MediaPlayer::durationChanged, this, &RoundVideoNoteState::progressChanged);
}

void RoundVideoNoteState::onOpened()
{
    setLoading(false);
    Q_EMIT progressChanged();
    // The wish to play is used up as it is read, so it holds for this opening alone.
    if (std::exchange(_playWhenReady, false))
        play();
    else
        _playback.player()->pause(); // paused, the player shows the first frame
}

void RoundVideoNoteState::fail()
{
    _watchdog.stop();
    _playback.drop();
    _playWhenReady = false;
    _failed = true;
    // Written directly rather than through setLoading, so that stateChanged goes out once, when
    // all the flags agree.
    _loading = false;
    Q_EMIT stateChanged();
    Q_EMIT progressChanged();
}

void RoundVideoNoteState::play()
{
    MediaPlayer *player = _playback.player();
    const qint64 total = player->duration();
    // A note that has run to its end starts over: at position 5000 of 5000 it goes back to 0,
    // while one paused at 3000 goes on from there.
    if (total > 0 && player->position() >= total)
        _playback.seek(0);
    _playback.play();
    _stalls = 0;
    // The first tick compares with this position, so stalls are counted from this start and not
    // from an earlier run.
    _lastPosition = player->position();
    _watchdog.start();
}

void RoundVideoNoteState::watchdogTick()
{
    if (!playing()) {
        _watchdog.stop();
        return;
    }
    MediaPlayer *player = _playback.player();
    const qint64 position = player->position();
    const qint64 total = player->duration();
    // An unknown duration counts as not yet at the end, so a stall is still noticed then; standing
    // still at the real end is no stall.
    const bool beforeEnd = total <= 0 || position < total;
    if (position == _lastPosition && beforeEnd) {
        // Two ticks in a row without movement are needed. Readings of 1200, 1200 and 1200 after a
        // start at 0 give one move and two stalls, so the third tick seeks to 1201 and plays
        // again.
        if (++_stalls >= 2) {
            _stalls = 0;
            player->seek(position + 1);
            player->play();
        }
    } else {
        _stalls = 0;
    }
    _lastPosition = position;
}

void RoundVideoNoteState::setLoading(bool loading)
{
    if (loading == _loading)
        return;
    _loading = loading;
    Q_EMIT stateChanged();
}
