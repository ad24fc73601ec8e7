// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/notes_ui/voice_attachment_state.h"

#include "notes/note_names.h"
#include "ui/media_play/duration_text.h"
#include "ui/media_play/media_player.h"

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

// Turns taps and seeks on a voice note into functions handed to withPlayer(), which runs them at
// once when the player is ready and otherwise queues them behind a single open. The opened signal
// runs the queue in order; the failed signal discards it and resets the state. Positions come back
// from the playback through setPosition(), while duration and levels are read from the
// attachment's name.
VoiceAttachmentState::VoiceAttachmentState(QObject *parent)
    : QObject(parent), _playback(this, openingLimitMs), _levels(flatBars, flatLevel)
{
    connect(&_playback, &AttachmentPlayback::made, this, &VoiceAttachmentState::connectPlayer);
    connect(&_playback, &AttachmentPlayback::opened, this, &VoiceAttachmentState::onOpened);
    // Broken or unreadable: the button shows play again and the next tap opens it afresh.
    connect(&_playback, &AttachmentPlayback::failed, this, &VoiceAttachmentState::giveUp);
    connect(&_playback, &AttachmentPlayback::positionMoved, this, &VoiceAttachmentState::setPosition);
    connect(&_playback, &AttachmentPlayback::finished, this, &VoiceAttachmentState::timeTextChanged);
}

VoiceAttachmentState::~VoiceAttachmentState() = default;

void VoiceAttachmentState::setAttachment(const QVariantMap &attachment)
{
    if (attachment == _attachment)
        return;
    _attachment = attachment;
    const auto info = notes::voiceInfo(attachment.value(u"name"_s).toString());
    _duration = info ? info->durationMs : 0;
    _levels = info && !info->wave.isEmpty() ? info->wave : QList<double>(flatBars, flatLevel);
    if (_building)
        return;
    Q_EMIT attachmentChanged();
    Q_EMIT positionChanged();
    Q_EMIT timeTextChanged();
}

void VoiceAttachmentState::componentComplete()
{
    // Cleared before the signals, so a handler that sets another attachment gets that change
    // signalled too.
    _building = false;
    Q_EMIT attachmentChanged();
    Q_EMIT positionChanged();
    Q_EMIT timeTextChanged();
}

void VoiceAttachmentState::setFiles(AttachmentFiles *files)
{
    if (files == _files)
        return;
    _files = files;
    Q_EMIT filesChanged();
}

bool VoiceAttachmentState::playing() const
{
    return _playback.playing();
}

double VoiceAttachmentState::progress() const
{
    // A name without a duration leaves nothing to divide by. The clamp covers a player that runs
    // past the name's figure: 5200 of 5000 ms gives 1.0.
    if (_duration <= 0)
        return 0;
    return std::clamp(double(_position) / double(_duration), 0.0, 1.0);
}

QString VoiceAttachmentState::timeText() const
{
    return formatDuration(playing() || _position > 0 ? _position : _duration);
}

void VoiceAttachmentState::toggle()
{
    withPlayer([this] { playOrPause(); });
}

void VoiceAttachmentState::seekTo(double fraction)
{
    const double share = std::clamp(fraction, 0.0, 1.0);
    withPlayer([this, share] {
        // With a duration of 8000 ms a share of 0.25 seeks to 2000; with duration 0 the target is
        // the start.
        const qint64 target = qint64(double(_duration) * share);
        _playback.seek(target);
        setPosition(target);
        if (!_playback.playing())
            playOrPause();
    });
}

void VoiceAttachmentState::playOrPause()
{
    if (!hasPlayer())
        return;
    if (_playback.playing())
        _playback.player()->pause();
    else
        _playback.play();
}

void VoiceAttachmentState::withPlayer(std::function<void()> then)
{
    if (hasPlayer()) {
        then();
        return;
    }
    _waiting.push_back(std::move(then));
    if (_loading)
        return;
    // Set before open(): should the answer come before open() returns, onOpened() or giveUp()
    // clears the flag, and setting it afterwards would leave it stuck.
    setLoading(true);
    _playback.open(_files, _attachment);
}

void VoiceAttachmentState::connectPlayer(MediaPlayer *player)
{
    connect(player, &MediaPlayer::playingChanged, this, [this] {
        Q_EMIT playingChanged();
        // timeText() picks position or duration by playing(), so the text can change while the
        // position stands still.
        Q_EMIT timeTextChanged();
    });
}

void VoiceAttachmentState::onOpened()
{
    setLoading(false);
    // The queue is emptied before it runs, so a function that reaches withPlayer() or giveUp()
    // does not alter the vector being walked.
    auto waiting = std::exchange(_waiting, {});
    for (auto &then : waiting)
        then();
}

void VoiceAttachmentState::giveUp()
{
    _playback.drop();
    // Dropped without being run, so the next successful open does not replay old taps.
    _waiting.clear();
    setLoading(false);
    setPosition(0);
    Q_EMIT playingChanged();
    Q_EMIT timeTextChanged();
}

void VoiceAttachmentState::setLoading(bool loading)
{
    if (loading == _loading)
        return;
    _loading = loading;
    Q_EMIT loadingChanged();
}

void VoiceAttachmentState::setPosition(qint64 position)
{
    if (position == _position)
        return;
    _position = position;
    Q_EMIT positionChanged();
    Q_EMIT timeTextChanged();
}
