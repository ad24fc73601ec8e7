// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gst/gst.h>

#include <QDir>
#include <QFile>
#include <QString>

// Short real media files for the players, written by GStreamer at test time: 2 s of Opus sound
// in Ogg, and 2 s of 320×240 VP8 picture with Opus sound in WebM.
namespace media_samples {

// Runs a pipeline to its end; false when it fails.
inline bool run(const QString &description)
{
    if (!gst_init_check(nullptr, nullptr, nullptr))
        return false;
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    if (error) {
        g_error_free(error);
        if (pipeline)
            gst_object_unref(pipeline);
        return false;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *message = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND,
                                                     GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

inline QString sound(const QDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("tone.ogg"));
    if (!QFile::exists(path))
        run(QStringLiteral("audiotestsrc num-buffers=100 samplesperbuffer=960 ! audio/x-raw,rate=48000,channels=1 "
                           "! opusenc ! oggmux ! filesink location=\"%1\"").arg(path));
    return path;
}

inline QString video(const QDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("clip.webm"));
    if (!QFile::exists(path))
        run(QStringLiteral("webmmux name=mux ! filesink location=\"%1\" "
                           "videotestsrc num-buffers=50 ! video/x-raw,width=320,height=240,framerate=25/1 "
                           "! vp8enc deadline=1 ! mux. "
                           "audiotestsrc num-buffers=100 samplesperbuffer=960 ! audio/x-raw,rate=48000,channels=1 "
                           "! opusenc ! mux.").arg(path));
    return path;
}

// Looks like media by its name, holds none.
inline QString broken(const QDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray("no sound and no picture in here ").repeated(40));
    return path;
}

} // namespace media_samples
