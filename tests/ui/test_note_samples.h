// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media_samples.h"

#include <QDir>
#include <QFile>
#include <QString>

// Real note files written by GStreamer at run time, as the recorders write them.
namespace note_samples {

// About 3 s (by default) of AAC sound in MP4.
inline QString voice(const QDir &dir, const QString &name, int seconds = 3)
{
    const QString path = dir.filePath(name);
    media_samples::run(QStringLiteral("audiotestsrc num-buffers=%2 samplesperbuffer=1024 "
                                      "! audio/x-raw,rate=44100,channels=1 ! audioconvert ! avenc_aac bitrate=64000 "
                                      "! mp4mux ! filesink location=\"%1\"").arg(path).arg(seconds * 43 + 1));
    return path;
}

// 2 s (by default) of 160×120 H.264 picture, the test pattern, with AAC sound in MP4.
inline QString round(const QDir &dir, const QString &name, int seconds = 2)
{
    const QString path = dir.filePath(name);
    media_samples::run(QStringLiteral("mp4mux name=mux ! filesink location=\"%1\" "
                                      "videotestsrc num-buffers=%2 ! video/x-raw,width=160,height=120,framerate=25/1 "
                                      "! videoconvert ! openh264enc ! h264parse ! mux. "
                                      "audiotestsrc num-buffers=%3 samplesperbuffer=1024 ! audio/x-raw,rate=44100,channels=1 "
                                      "! audioconvert ! avenc_aac ! mux.").arg(path).arg(seconds * 25).arg(seconds * 43));
    return path;
}

// The first half of a file, as an interrupted download leaves it.
inline QString truncated(const QString &source, const QString &target)
{
    QFile in(source);
    QFile out(target);
    if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly))
        out.write(in.read(in.size() / 2));
    return target;
}

} // namespace note_samples
