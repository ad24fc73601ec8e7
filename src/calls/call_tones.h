// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The one player of the call tones; a new tone replaces the one before. Any of these may throw:
// the call manager swallows tone errors.
class CallTonePlayer
{
public:
    virtual ~CallTonePlayer() = default;
    virtual void stop() = 0;
    virtual void setLooping(bool loop) = 0;
    virtual void setVolume(double volume) = 0;
    // asset: a path below the program's assets, "sounds/ringtone.wav".
    virtual void play(const QString &asset) = 0;
};

namespace call_tones {
inline const QString ringtone = QStringLiteral("sounds/ringtone.wav");
inline const QString ringback = QStringLiteral("sounds/ringback.wav");
inline const QString endTone = QStringLiteral("sounds/call_end.wav");
inline constexpr double ringtoneVolume = 0.9;
inline constexpr double ringbackVolume = 0.5;
inline constexpr double endToneVolume = 0.6;
} // namespace call_tones
