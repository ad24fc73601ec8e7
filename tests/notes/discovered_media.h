// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>

// What GstDiscoverer finds in a recorded file: the container, its streams' caps and the length.
struct DiscoveredMedia
{
    bool readable = false;
    QString container;  // caps name, e.g. "video/quicktime"
    QString audioCaps;  // the full caps text of the first audio stream, empty without one
    QString videoCaps;
    int sampleRate = 0;
    int channels = 0;
    int64_t durationMs = 0;
};

DiscoveredMedia discoverMedia(const QString &path);
