// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QVideoFrame>

typedef struct _GstSample GstSample;

namespace media {

// The caps every video branch of this layer ends in, so that a frame maps onto QVideoFrame
// without conversion.
inline constexpr const char *rawVideoCaps = "video/x-raw,format=I420";

// A copy of an I420 sample as a QVideoFrame; an invalid frame for anything else.
QVideoFrame toVideoFrame(GstSample *sample);

} // namespace media
