// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/audio_recorder.h"
#include "media/media_sources.h"

#include <cstdint>
#include <memory>

namespace media {

// The voice-note recorder over one GStreamer pipeline:
// source → 44100 Hz mono → level (60 ms) → avenc_aac (voaacenc when missing) → mp4mux → file.
// Device state changes run on a worker; bus messages come to the thread that made it.
class GstAudioRecorder final : public AudioRecorder
{
public:
    explicit GstAudioRecorder(MediaSources sources = MediaSources::devices());
    ~GstAudioRecorder() override;

    QCoro::Task<bool> hasPermission() override;
    // Throws MediaError("no_microphone") without an input, ("recording_failed") when the
    // pipeline does not start; no file stays behind then.
    QCoro::Task<void> start(QString path, LevelHandler onLevel) override;
    void stopLevels() override;
    // With finalise, throws MediaError("recording_failed") when the end of the stream does not
    // come through; the pipeline is released all the same.
    QCoro::Task<QString> stop(bool finalise) override;

    // Loads the recording elements' plugins on a worker. The first load of the AAC encoder's
    // library takes about half a second: the screen calls this when a chat opens, so that the
    // first press of the microphone button does not wait for it.
    static QCoro::Task<void> prepare();

    // When the first audio reached the encoder, in steady-clock nanoseconds; 0 before.
    int64_t firstAudioAtEncoderNs() const;
    // The AAC encoder this machine has: "avenc_aac" or "voaacenc".
    static const char *aacEncoder();
    // Its element description at 64000 bit/s, AAC-LC. libav's fast coder: the default
    // two-loop search costs a tenth of the CPU a voice note may take, for no audible gain.
    static QString aacEncoderDescription();

private:
    struct Session;
    MediaSources _sources;
    std::shared_ptr<Session> _session;
};

} // namespace media
