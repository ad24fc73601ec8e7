// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "calls/call_tones.h"

#include <QHash>

#include <memory>

class QSoundEffect;

// The call tones over QSoundEffect, from the same built-in sound files as the interface sounds.
// Each tone is loaded when the player is made, so that a ring starts at once; playing one stops
// the one before. A machine without a sound output plays nothing and says nothing.
class SoundEffectTonePlayer final : public CallTonePlayer
{
public:
    SoundEffectTonePlayer();
    ~SoundEffectTonePlayer() override;

    void stop() override;
    void setLooping(bool loop) override { _looping = loop; }
    void setVolume(double volume) override { _volume = volume; }
    void play(const QString &asset) override;

private:
    QSoundEffect *_effectFor(const QString &asset);

    QHash<QString, std::shared_ptr<QSoundEffect>> _effects;
    QSoundEffect *_playing = nullptr;
    bool _looping = false;
    double _volume = 1.0;
};
