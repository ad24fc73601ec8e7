// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/media_sources.h"

namespace media {

// Builds two ready-made sets of GStreamer descriptions: the plain defaults, and test generators
// with the caller's numbers written into the text.
MediaSources MediaSources::devices()
{
    return {};
}

MediaSources MediaSources::synthetic(int toneHz, int width, int height, int frameRate)
{
    MediaSources sources;
    sources.audioSource = QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.5 freq=%1").arg(toneHz);
    // Each arg call fills the lowest placeholder left, so the order is width, height, rate: 320,
    // 180, 15 ends in framerate=15/1.
    sources.videoSource = QStringLiteral("videotestsrc is-live=true pattern=smpte horizontal-speed=4 ! "
                                         "capsfilter caps=\"video/x-raw,width=%1,height=%2,framerate=%3/1\"")
                              .arg(width)
                              .arg(height)
                              .arg(frameRate);
    sources.audioSink = QStringLiteral("fakesink sync=false async=false");
    return sources;
}

} // namespace media
