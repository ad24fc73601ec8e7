// SPDX-License-Identifier: GPL-3.0-or-later
#include "sounds.h"

#include "desktop_assets.h"
#include "sound_player.h"

#include "core/detach.h"
#include "core/errors.h"
#include "core/time.h"

#include <QDebug>

using namespace Qt::StringLiterals;

Sounds::Sounds(std::shared_ptr<SoundPlayerFactory> players, const Clock &clock)
    : _factory(std::move(players))
    , _clock(clock)
    , _notifyTone(notifyTones().first())
{
}

Sounds::~Sounds()
{
    _guard.retire();
}

QCoro::Task<void> Sounds::play(QString sound)
{
    for (const AppSound known : allSounds) {
        if (soundName(known) == sound) {
            co_await play(known);
            co_return;
        }
    }
}

bool Sounds::_allowed(AppSound sound) const
{
    if (!enabled)
        return false;
    if (sound == AppSound::sent)
        return sendSound;
    if (sound == AppSound::notify)
        return _notifyTone != noTone();
    return true;
}

QCoro::Task<void> Sounds::play(AppSound sound)
{
    if (!_allowed(sound))
        co_return;
    const int64_t now = _clock.monotonicMs();
    const auto last = _lastPlayed.constFind(sound);
    if (last != _lastPlayed.cend() && now - *last < throttleMs)
        co_return;
    // Stored before any wait: a second play of the same moment is held back even while the
    // first one is still loading, and a failed play still counts.
    _lastPlayed.insert(sound, now);
    co_await _replay(sound);
}

QCoro::Task<void> Sounds::playSample(AppSound sound)
{
    if (sound == AppSound::notify && _notifyTone == noTone())
        co_return;
    _lastPlayed.insert(sound, _clock.monotonicMs());
    co_await _replay(sound);
}

QCoro::Task<void> Sounds::_replay(AppSound sound)
{
    const LifetimeGuard::Token alive = _guard.token();
    try {
        co_await _init();
        if (!alive)
            co_return;
        const std::shared_ptr<SoundPlayer> player = co_await _load(sound);
        if (!alive || !player)
            co_return;
        player->replay();
    } catch (const std::exception &e) {
        if (alive)
            qDebug().noquote() << u"sounds: play "_s + soundName(sound) + u": "_s + errorText(e);
    }
}

QCoro::Task<void> Sounds::playArrival(QString chatId, QString activeChatId)
{
    co_await play(!activeChatId.isEmpty() && chatId == activeChatId ? AppSound::incoming : AppSound::notify);
}

void Sounds::warmUp()
{
    detach(_init());
}

QCoro::Task<void> Sounds::preview(QString tone)
{
    setNotifyTone(tone);
    if (tone == noTone() || tone != _notifyTone)
        co_return;
    const LifetimeGuard::Token alive = _guard.token();
    // A sample the user asked for: neither the switches nor the throttle hold it back.
    _lastPlayed.remove(AppSound::notify);
    const bool wasEnabled = enabled;
    enabled = true;
    co_await play(AppSound::notify);
    if (alive)
        enabled = wasEnabled;
}

void Sounds::setNotifyTone(const QString &tone)
{
    if (!notifyTones().contains(tone) || tone == _notifyTone)
        return;
    _notifyTone = tone;
    ++_toneGeneration;
    _players.remove(AppSound::notify);
    _loading.remove(AppSound::notify);
}

QCoro::Task<void> Sounds::_init()
{
    if (_initialised)
        co_return;
    // Set first: a play during these loads finds its sound loading and stays silent.
    _initialised = true;
    // Mixing with other audio and the system's silent mode are the desktop's own business:
    // there is no audio session to configure here.
    const LifetimeGuard::Token alive = _guard.token();
    for (const AppSound sound : allSounds) {
        co_await _load(sound);
        if (!alive)
            co_return;
    }
}

QCoro::Task<std::shared_ptr<SoundPlayer>> Sounds::_load(AppSound sound)
{
    if (_loading.contains(sound))
        co_return _players.value(sound);
    _loading.insert(sound);
    const QString tone = _notifyTone;
    const uint64_t generation = _toneGeneration;
    const LifetimeGuard::Token alive = _guard.token();
    std::shared_ptr<SoundPlayer> player = _factory->create(u"vr_"_s + soundName(sound) + u'_' + tone);
    try {
        co_await player->load(desktop_assets::path(soundAsset(sound, tone)), soundVolume(sound));
    } catch (const std::exception &e) {
        // It stays in loading: a broken sound is not tried again on every play.
        if (alive)
            qDebug().noquote() << u"sounds: preload "_s + soundName(sound) + u": "_s + errorText(e);
        co_return std::shared_ptr<SoundPlayer>();
    }
    if (!alive)
        co_return std::shared_ptr<SoundPlayer>();
    // The tone changed while this one loaded: the player goes with this frame, none is left over.
    if (sound == AppSound::notify && generation != _toneGeneration)
        co_return std::shared_ptr<SoundPlayer>();
    _players.insert(sound, player);
    co_return player;
}
