// SPDX-License-Identifier: GPL-3.0-or-later
#include "discovered_media.h"

#include <QUrl>

#include <gst/pbutils/pbutils.h>

namespace {

// Runs GstDiscoverer over one local file, blocking until it ends, and copies the findings into a
// plain DiscoveredMedia. The result keeps its defaults, with readable false, unless discovery ends
// in GST_DISCOVERER_OK. capsText uses up the caps reference it is given, so its callers must not
// release it again; null caps become an empty string.
QString capsText(GstCaps *caps)
{
    if (!caps)
        return {};
    gchar *text = gst_caps_to_string(caps);
    QString result = QString::fromUtf8(text);
    g_free(text);
    gst_caps_unref(caps);
    return result;
}

} // namespace

DiscoveredMedia discoverMedia(const QString &path)
{
    DiscoveredMedia found;
    GstDiscoverer *discoverer = gst_discoverer_new(10 * GST_SECOND, nullptr);
    if (!discoverer)
        return found;
    // Encoding keeps the URI valid for such names as "a b.mp4", which becomes "a%20b.mp4".
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    GstDiscovererInfo *info = gst_discoverer_discover_uri(discoverer, uri.constData(), nullptr);
    if (info && gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK) {
        found.readable = true;
        // Nanoseconds become whole milliseconds, rounded down: 1,999,999 ns gives 1.
        found.durationMs = int64_t(gst_discoverer_info_get_duration(info) / GST_MSECOND);
        GstDiscovererStreamInfo *top = gst_discoverer_info_get_stream_info(info);
        // For a file without a container the top entry is the stream itself, and container stays
        // empty.
        if (top && GST_IS_DISCOVERER_CONTAINER_INFO(top)) {
            GstCaps *caps = gst_discoverer_stream_info_get_caps(top);
            found.container = caps ? QString::fromUtf8(gst_structure_get_name(gst_caps_get_structure(caps, 0))) : QString();
            if (caps)
                gst_caps_unref(caps);
        }
        if (top)
            gst_discoverer_stream_info_unref(top);
        GList *audio = gst_discoverer_info_get_audio_streams(info);
        if (audio) {
            // The entry belongs to the list, so it must be read before the list is freed.
            auto *stream = GST_DISCOVERER_AUDIO_INFO(audio->data);
            found.audioCaps = capsText(gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(stream)));
            found.sampleRate = int(gst_discoverer_audio_info_get_sample_rate(stream));
            found.channels = int(gst_discoverer_audio_info_get_channels(stream));
        }
        gst_discoverer_stream_info_list_free(audio);
        GList *video = gst_discoverer_info_get_video_streams(info);
        if (video)
            found.videoCaps = capsText(gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(video->data)));
        gst_discoverer_stream_info_list_free(video);
    }
    if (info)
        gst_discoverer_info_unref(info);
    g_object_unref(discoverer);
    return found;
}
