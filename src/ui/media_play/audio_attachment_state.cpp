// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/media_play/audio_attachment_state.h"

#include "i18n.h"
#include "ui/bridge/ui_host.h"
#include "ui/bridge/ui_services.h"
#include "ui/media_play/duration_text.h"
#include "ui/media_play/file_wait.h"
#include "ui/media_play/media_focus.h"
#include "ui/media_play/media_player.h"
#include "ui/media_play/slider_position.h"

#include <utility>

using namespace Qt::StringLiterals;

AudioAttachmentState::AudioAttachmentState(QObject *parent) : QObject(parent) { }

AudioAttachmentState::~AudioAttachmentState()
{
    MediaFocus::shared().release(this);
    QObject::disconnect(_waitForFile);
}

void AudioAttachmentState::setAttachment(const QVariantMap &attachment)
{
    if (attachment == _attachment)
        return;
    _attachment = attachment;
    Q_EMIT attachmentChanged();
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
    return _player && _player->isPlaying();
}

double AudioAttachmentState::sliderValue() const
{
    return sliderPosition(_drag, _position, _duration);
}

QString AudioAttachmentState::metaText() const
{
    if (!_loaded)
        return formatBytes(_attachment.value(u"size"_s).toLongLong());
    return formatDuration(_position) + u" / "_s + formatDuration(_duration);
}

void AudioAttachmentState::toggle()
{
    if (_loading)
        return;
    if (!_player) {
        resolveThenPlay();
        return;
    }
    if (_player->isPlaying())
        _player->pause();
    else
        resume();
}

void AudioAttachmentState::resume()
{
    // The player before us pauses before this one starts.
    MediaPlayer *player = _player.get();
    MediaFocus::shared().claim(this, [player] { player->pause(); });
    _atEnd = false;
    _player->play();
}

void AudioAttachmentState::dragTo(double value)
{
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
    _drag.reset();
    if (_player) {
        _atEnd = false;
        _player->seek(seekTarget(value, _duration));
    }
    Q_EMIT sliderChanged();
}

void AudioAttachmentState::resolveThenPlay()
{
    setLoading(true);
    QObject::disconnect(_waitForFile);
    auto found = [this](std::optional<QString> path) {
        if (path)
            startPlayer(*path);
        else
            fail();
    };
    _waitForFile = whenFileReady(_files, _attachment, this, found);
}

void AudioAttachmentState::startPlayer(const QString &path)
{
    _player = MediaPlayer::create();
    MediaPlayer *player = _player.get();
    connect(player, &MediaPlayer::statusChanged, this, &AudioAttachmentState::onPlayerStatus);
    connect(player, &MediaPlayer::playingChanged, this, &AudioAttachmentState::playingChanged);
    connect(player, &MediaPlayer::positionChanged, this, [this, player] {
        // The end resets the position; a late report of the end must not undo that.
        if (_atEnd && !player->isPlaying())
            return;
        setPosition(player->position());
    });
    connect(player, &MediaPlayer::durationChanged, this, [this, player] {
        _duration = player->duration();
        Q_EMIT durationChanged();
        Q_EMIT sliderChanged();
        Q_EMIT metaTextChanged();
    });
    connect(player, &MediaPlayer::finished, this, [this] {
        _atEnd = true;
        setPosition(0);
    });
    player->load(path);
    // A missing file fails at once.
    if (_player && _player->status() == MediaPlayer::Status::failed)
        onPlayerStatus();
}

void AudioAttachmentState::onPlayerStatus()
{
    if (!_player)
        return;
    switch (_player->status()) {
    case MediaPlayer::Status::ready:
        if (!_loading)
            return;
        _duration = _player->duration();
        _loaded = true;
        setLoading(false);
        Q_EMIT loadedChanged();
        Q_EMIT durationChanged();
        Q_EMIT metaTextChanged();
        resume();
        break;
    case MediaPlayer::Status::failed:
        fail();
        break;
    default:
        break;
    }
}

void AudioAttachmentState::fail()
{
    QObject::disconnect(_waitForFile);
    dropPlayer();
    setLoading(false);
    if (UiHost *host = ui_services::host())
        host->showInfo(::tr(u"error_media_play"_s));
    Q_EMIT failed();
}

void AudioAttachmentState::dropPlayer()
{
    MediaFocus::shared().release(this);
    // Deleted later: this may run inside the player's own signal.
    if (_player)
        _player.release()->deleteLater();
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
    if (position == _position)
        return;
    _position = position;
    Q_EMIT positionChanged();
    Q_EMIT sliderChanged();
    Q_EMIT metaTextChanged();
}
