// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app_sound.h"
#include "core/lifetime_guard.h"
#include "state/platform_services.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <cstdint>
#include <memory>

class Clock;
class SoundPlayer;
class SoundPlayerFactory;

// The short interface sounds: one preloaded player per sound, the user's sound options, and
// at most one play of a sound within 700 ms, so that a burst of messages gives one tone.
class Sounds : public SoundService
{
public:
    static constexpr int64_t throttleMs = 700;

    // The clock's monotonic time paces the throttle.
    Sounds(std::shared_ptr<SoundPlayerFactory> players, const Clock &clock);
    ~Sounds() override;

    // Written by the home screen and the notification settings.
    bool enabled = true;
    bool sendSound = true;

    QCoro::Task<void> play(AppSound sound);
    // By name: "sent", "incoming" or "notify"; any other name plays nothing.
    QCoro::Task<void> play(QString sound) override;
    // A message arriving while the program is active: "incoming" for the chat that is open,
    // the tone for any other.
    QCoro::Task<void> playArrival(QString chatId, QString activeChatId);
    // Loads the players without waiting for them.
    void warmUp() override;
    // Makes the tone current and plays it once, whatever enabled says.
    QCoro::Task<void> preview(QString tone);
    // Plays the sound once as a sample of a switch just turned on: neither the switches nor the
    // throttle hold it back, and the switches stay as they are (a muted player stays muted).
    QCoro::Task<void> playSample(AppSound sound);

    QString notifyTone() const { return _notifyTone; }
    // A name outside the six tones keeps the old one.
    void setNotifyTone(const QString &tone);

private:
    QCoro::Task<void> _init();
    // The sound's player; null while its first load runs, after it failed, or when the tone
    // changed during the load.
    QCoro::Task<std::shared_ptr<SoundPlayer>> _load(AppSound sound);
    bool _allowed(AppSound sound) const;
    // Loads when needed, then plays; failures go to the debug output.
    QCoro::Task<void> _replay(AppSound sound);

    std::shared_ptr<SoundPlayerFactory> _factory;
    const Clock &_clock;
    QString _notifyTone;
    QSet<AppSound> _loading;
    QHash<AppSound, std::shared_ptr<SoundPlayer>> _players;
    QHash<AppSound, int64_t> _lastPlayed;
    // Moves with every tone change: a notify load started before it is stale.
    uint64_t _toneGeneration = 0;
    bool _initialised = false;
    LifetimeGuard _guard;
};
