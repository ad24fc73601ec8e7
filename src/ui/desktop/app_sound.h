// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <array>

// The three short sounds of the interface.
enum class AppSound { sent, incoming, notify };

// All of them in order. Coroutines loop over this rather than over a braced list: GCC 12 does not
// keep such a list alive across a suspension.
inline constexpr std::array<AppSound, 3> allSounds{AppSound::sent, AppSound::incoming, AppSound::notify};

// "sent", "incoming", "notify".
QString soundName(AppSound sound);
// The asset key; the notification sound takes the chosen tone.
QString soundAsset(AppSound sound, const QString &tone);
double soundVolume(AppSound sound);

// The notification tones in the order the settings offer them, "none" last.
const QStringList &notifyTones();
QString noTone();
