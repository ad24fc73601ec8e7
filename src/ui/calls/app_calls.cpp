// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/calls/app_calls.h"

#include "calls/call_manager.h"
#include "calls/call_timers.h"
#include "core/detach.h"
#include "media/facility.h"
#include "media/gst_runtime.h"
#include "ui/calls/sound_effect_tone_player.h"
#include "ui/desktop/notifications.h"

#include <QDebug>

namespace {

// Borrowed from the AppCalls constructed last, which clears it again on destruction.
CallManager *installedManager = nullptr;

QCoro::Task<void> startMedia()
{
    try {
        co_await media::ensureStarted();
    } catch (const std::exception &e) {
        // A call then fails when it starts, and says so in its status.
        qDebug().noquote() << QStringLiteral("call: media: ") + QString::fromUtf8(e.what());
    }
}

} // namespace

AppCalls::AppCalls(CallSeams seams, const Clock &clock) : _seams(std::move(seams))
{
    if (!_seams.media) {
        // Only a facility made here sets _ownMedia, so warmUp() does nothing when the caller
        // supplied the media.
        _seams.media = std::make_shared<media::Facility>();
        _ownMedia = true;
    }
    if (!_seams.tones)
        _seams.tones = std::make_shared<SoundEffectTonePlayer>();
    if (!_seams.timers)
        _seams.timers = &CallTimerSource::qt();
    CallEnvironment environment;
    // The environment takes raw pointers. _seams is declared before _manager and so destroyed
    // after it, which keeps the media and tones alive for the manager's whole life; the clock and
    // a supplied timer source are the caller's to keep.
    environment.media = _seams.media.get();
    environment.timers = _seams.timers;
    environment.clock = &clock;
    environment.peerOptions.localAddresses = _seams.localAddresses;
    _manager = std::make_unique<CallManager>(environment, *_seams.tones);
    installedManager = _manager.get();
}

AppCalls::~AppCalls()
{
    // If a newer AppCalls has installed its manager meanwhile, destroying this one must leave that
    // pointer alone.
    if (installedManager == _manager.get())
        installedManager = nullptr;
    // The hooks reach the notifications, which may go first.
    _manager->showCall = {};
    _manager->cancelCall = {};
    _manager->isAppActive = {};
}

CallManager *AppCalls::installed()
{
    return installedManager;
}

void AppCalls::connectNotifications(Notifications &notifications)
{
    _notifications = &notifications;
    const QPointer<Notifications> target = &notifications;
    // The hooks capture a QPointer, not the reference, so they may run after the notifications are
    // gone: the app then counts as active, and showing or cancelling a toast does nothing.
    _manager->isAppActive = [target] { return !target || target->isAppActive(); };
    _manager->showCall = [target](Call &call) {
        if (target)
            detach(target->showCall(call.peerName(), call.video()));
    };
    _manager->cancelCall = [target] {
        if (target)
            detach(target->cancelCall());
    };
}

void AppCalls::warmUp()
{
    if (_ownMedia)
        detach(startMedia());
}
