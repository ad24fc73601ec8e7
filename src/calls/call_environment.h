// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/webrtc.h"

class CallTimerSource;
class Clock;

// What every call of a run shares: the WebRTC facility, the timers and the clock.
struct CallEnvironment
{
    webrtc::Facility *media = nullptr;
    CallTimerSource *timers = nullptr;
    const Clock *clock = nullptr;
    webrtc::PeerOptions peerOptions;
};
