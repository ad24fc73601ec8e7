// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/calls/sound_effect_tone_player.h"

#include "ui/desktop/desktop_assets.h"

#include <QSoundEffect>
#include <QUrl>

// Keeps one QSoundEffect per tone, created on the first request and reused afterwards, and sounds
// one at a time. The constructor requests the three call tones just to fill that store.
SoundEffectTonePlayer::SoundEffectTonePlayer()
{
    for (const QString &asset : {call_tones::ringtone, call_tones::ringback, call_tones::endTone})
        _effectFor(asset);
}

SoundEffectTonePlayer::~SoundEffectTonePlayer() = default;

QSoundEffect *SoundEffectTonePlayer::_effectFor(const QString &asset)
{
    // operator[] adds a null entry for a new asset, and the reference lets the block below fill it
    // in place.
    std::shared_ptr<QSoundEffect> &effect = _effects[asset];
    if (!effect) {
        effect = std::make_shared<QSoundEffect>();
        effect->setObjectName(QStringLiteral("vr_calls"));
        effect->setSource(QUrl(QStringLiteral("qrc") + desktop_assets::path(asset)));
    }
    return effect.get();
}

void SoundEffectTonePlayer::stop()
{
    if (_playing)
        _playing->stop();
    _playing = nullptr;
}

void SoundEffectTonePlayer::play(const QString &asset)
{
    stop();
    QSoundEffect *effect = _effectFor(asset);
    // Looping and volume are applied here, so a change through their setters takes effect at the
    // next play, not on a tone already sounding.
    effect->setLoopCount(_looping ? QSoundEffect::Infinite : 1);
    effect->setVolume(float(_volume));
    effect->play();
    _playing = effect;
}
