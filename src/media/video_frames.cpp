// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/video_frames.h"

#include <gst/gst.h>
#include <gst/video/video.h>

#include <QVideoFrameFormat>

#include <algorithm>
#include <cstring>

namespace media {

// Copies a decoded picture out of GStreamer's memory into a QVideoFrame of its own, plane by
// plane, so the result does not depend on the sample's lifetime. Both sides are mapped only for
// the copy.
QVideoFrame toVideoFrame(GstSample *sample)
{
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) || GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_I420)
        return {};
    GstVideoFrame source;
    if (!gst_video_frame_map(&source, &info, gst_sample_get_buffer(sample), GST_MAP_READ))
        return {};

    const QSize size(GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info));
    QVideoFrame frame(QVideoFrameFormat(size, QVideoFrameFormat::Format_YUV420P));
    if (frame.map(QVideoFrame::WriteOnly)) {
        for (int plane = 0; plane < frame.planeCount(); ++plane) {
            const auto *from = static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&source, plane));
            const int fromStride = GST_VIDEO_FRAME_PLANE_STRIDE(&source, plane);
            // The chroma planes of I420 have half the height: a 640x480 picture has 480, 240 and
            // 240 rows.
            const int rows = GST_VIDEO_FRAME_COMP_HEIGHT(&source, plane);
            // The two sides may pad rows differently. With strides of 640 and 704, 640 bytes go to
            // offsets 0, 704, 1408 and so on.
            const int rowBytes = std::min(fromStride, frame.bytesPerLine(plane));
            uchar *to = frame.bits(plane);
            for (int row = 0; row < rows; ++row)
                std::memcpy(to + row * frame.bytesPerLine(plane), from + row * fromStride, size_t(rowBytes));
        }
        frame.unmap();
    } else {
        frame = {};
    }
    gst_video_frame_unmap(&source);
    return frame;
}

} // namespace media
