// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sound_player.h"

// Players over QSoundEffect, which keeps a short PCM WAV decoded for low-latency plays.
class SoundEffectPlayerFactory : public SoundPlayerFactory
{
public:
    std::unique_ptr<SoundPlayer> create(const QString &id) override;
};
