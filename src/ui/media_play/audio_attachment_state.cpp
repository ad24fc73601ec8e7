// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/media_play/audio_attachment_state.h"

#include "i18n.h"
#include "ui/bridge/ui_host.h"
#include "ui/bridge/ui_services.h"
#include "ui/media_play/duration_text.h"
#include "ui/media_play/media_player.h"
#include "ui/media_play/slider_position.h"

#include <utility>

using namespace Qt::StringLiterals;

// The audio player has no opening limit of its own: a file that never opens keeps its spinner.
AudioAttachmentState::AudioAttachmentState(QObject *parent) : QObject(parent), _playback(this, 0)
{
    connect(&_playback, &AttachmentPlayback::made, this, &AudioAttachmentState::connectPlayer);
    connect(&_playback, &AttachmentPlayback::opened, this, &AudioAttachmentState::onOpened);
    connect(&_playback, &AttachmentPlayback::failed, this, &AudioAttachmentState::fail);
    connect(&_playback, &AttachmentPlayback::positionMoved, this, &AudioAttachmentState::setPosition);
}

AudioAttachmentState::~AudioAttachmentState() = default;

// A new attachment touches neither the player nor the position; only the texts made from it are
// announced again.
void AudioAttachmentState::setAttachment(const QVariantMap &attachment)
{
    if (attachment == _attachment)
        return;
    _attachment = attachment;
    Q_EMIT attachmentChanged();
    // Until a file is loaded, metaText is made from the attachment's size, so it changes with it.
    Q_EMIT metaTextChanged();
}

void AudioAttachmentState::setFiles(AttachmentFiles *files)
{
    if (files == _files)
        return;
    _files = files;
    Q_EMIT filesChanged();
}

bool AudioAttachmentState::playing() const
{
    return _playback.playing();
}

double AudioAttachmentState::sliderValue() const
{
    return sliderPosition(_drag, _position, _duration);
}

QString AudioAttachmentState::metaText() const
{
    // An attachment without a size reads as 0 here.
    if (!_loaded)
        return formatBytes(_attachment.value(u"size"_s).toLongLong());
    return formatDuration(_position) + u" / "_s + formatDuration(_duration);
}

// The first tap only asks for the file; onOpened starts the sound. After a failure isReady() is
// false again, so the next tap tries anew.
void AudioAttachmentState::toggle()
{
    if (_loading)
        return;
    if (!_playback.isReady()) {
        // Set before open(): an answer that comes inside that call must find the spinner on to
        // turn it off.
        setLoading(true);
        _playback.open(_files, _attachment);
        return;
    }
    // Pausing goes straight to the player, while play goes through _playback, which first pauses
    // whatever else is playing.
    if (_playback.playing())
        _playback.player()->pause();
    else
        _playback.play();
}

void AudioAttachmentState::dragTo(double value)
{
    // With no known length a fraction of it means nothing. While dragging only the slider moves;
    // the seek waits for endDrag.
    if (_duration <= 0)
        return;
    _drag = std::clamp(value, 0.0, 1.0);
    Q_EMIT sliderChanged();
}

void AudioAttachmentState::endDrag()
{
    if (!_drag)
        return;
    const double value = *_drag;
    // Cleared before the seek, so that a position reported from inside it already moves the
    // slider.
    _drag.reset();
    _playback.seek(seekTarget(value, _duration));
    Q_EMIT sliderChanged();
}

void AudioAttachmentState::connectPlayer(MediaPlayer *player)
{
    connect(player, &MediaPlayer::playingChanged, this, &AudioAttachmentState::playingChanged);
    // The lambda may keep the raw pointer: the connection ends with the player that sends the
    // signal.
    connect(player, &MediaPlayer::durationChanged, this, [this, player] {
        _duration = player->duration();
        Q_EMIT durationChanged();
        Q_EMIT sliderChanged();
        Q_EMIT metaTextChanged();
    });
}

void AudioAttachmentState::onOpened()
{
    _duration = _playback.player()->duration();
    // Set before the signals go out, since metaText switches from the size to the times on it.
    _loaded = true;
    setLoading(false);
    Q_EMIT loadedChanged();
    Q_EMIT durationChanged();
    Q_EMIT metaTextChanged();
    _playback.play();
}

void AudioAttachmentState::fail()
{
    // Everything is reset before failed() goes out, so a listener that calls toggle() from there
    // starts from a clean state.
    dropPlayer();
    setLoading(false);
    if (UiHost *host = ui_services::host())
        host->showInfo(::tr(u"error_media_play"_s));
    Q_EMIT failed();
}

void AudioAttachmentState::dropPlayer()
{
    _playback.drop();
    // All fields are reset before the first signal, so a binding that reads several of them never
    // mixes old and new values. Only loadedChanged depends on what was there before.
    const bool wasLoaded = std::exchange(_loaded, false);
    _position = 0;
    _duration = 0;
    _drag.reset();
    if (wasLoaded)
        Q_EMIT loadedChanged();
    Q_EMIT metaTextChanged();
    Q_EMIT playingChanged();
    Q_EMIT positionChanged();
    Q_EMIT durationChanged();
    Q_EMIT sliderChanged();
}

void AudioAttachmentState::setLoading(bool loading)
{
    if (loading == _loading)
        return;
    _loading = loading;
    Q_EMIT loadingChanged();
}

void AudioAttachmentState::setPosition(qint64 position)
{
    // The slider and the text both derive from the position, so they are announced with it, and a
    // repeated report costs nothing.
    if (position == _position)
        return;
    _position = position;
    Q_EMIT positionChanged();
    Q_EMIT sliderChanged();
    Q_EMIT metaTextChanged();
}
