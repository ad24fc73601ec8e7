// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace media {

// Where capture comes from and where the peer's sound goes, as GStreamer element descriptions.
// The program uses the machine's devices; tests use synthetic sources, with a tone whose level
// can be measured at the far end.
struct MediaSources
{
    // A description ending in raw audio; empty: the first microphone GstDeviceMonitor lists,
    // else pulsesrc.
    QString audioSource;
    // A description ending in raw video; empty: the cameras GstDeviceMonitor lists, the first
    // one at the start.
    QString videoSource;
    // With videoSource: the cameras a switch goes on to, in turn.
    QStringList otherVideoSources;
    // Where the peer's decoded audio plays.
    QString audioSink = QStringLiteral("autoaudiosink");
    // Echo cancelling, noise suppression and gain control on the captured audio.
    bool voiceProcessing = true;

    static MediaSources devices();
    // A sine of the given pitch and scrolling colour bars (small, to spare the CPU); the peer's sound
    // is dropped after it has been measured.
    static MediaSources synthetic(int toneHz = 440, int width = 320, int height = 180, int frameRate = 15);
};

} // namespace media
