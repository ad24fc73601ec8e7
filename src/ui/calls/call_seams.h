// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

#include <memory>

class CallTonePlayer;
class CallTimerSource;

namespace webrtc {
class Facility;
}

// What a test replaces of the program's calls; each part left empty is the real one: the
// machine's microphone and camera, the tones through the sound output, timers over QTimer.
struct CallSeams
{
    std::shared_ptr<webrtc::Facility> media;
    std::shared_ptr<CallTonePlayer> tones;
    CallTimerSource *timers = nullptr;
    // The ICE agent's own addresses; empty: all of the machine's. Tests keep calls on 127.0.0.1.
    QStringList localAddresses;
};
