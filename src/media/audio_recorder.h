// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace media {

// The platform's audio recorder as a voice note uses it: one recording per object, AAC-LC at
// 64000 bit/s, 44100 Hz mono in an MPEG-4 audio file, no gain, echo or noise processing, and
// the input level every 60 ms. Everything it reports arrives on the thread that made it.
class AudioRecorder
{
public:
    using LevelHandler = std::function<void(double peakDbfs)>;

    virtual ~AudioRecorder() = default;

    // There is no permission question on the desktop: an audio input must exist.
    virtual QCoro::Task<bool> hasPermission() = 0;
    // Records to path once it returns; throws MediaError when the input or the encoder fails.
    virtual QCoro::Task<void> start(QString path, LevelHandler onLevel) = 0;
    // No level is reported after this returns.
    virtual void stopLevels() = 0;
    // Ends the recording and gives the file it wrote (empty when none). With finalise the file
    // is closed properly first (the MP4 index is written at the end of the stream); without it
    // the input is dropped at once, for a recording about to be deleted.
    virtual QCoro::Task<QString> stop(bool finalise) = 0;
};

} // namespace media
