// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/stream.h"

namespace media {

void Stream::addTrack(std::shared_ptr<webrtc::MediaTrack> track)
{
    if (track && !_tracks.contains(track))
        _tracks.append(std::move(track));
}

QCoro::Task<void> Stream::dispose()
{
    // Copied first: the stream may go while a track stops.
    const auto tracks = std::exchange(_tracks, {});
    for (const auto &track : tracks)
        co_await track->stop();
}

} // namespace media
