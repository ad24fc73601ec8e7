// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/notes_ui/note_devices.h"

#include "media/gst_audio_recorder.h"
#include "media/gst_camera.h"

#include <optional>

namespace {

// One slot for the whole program, empty until use() fills it; it is returned by reference so that
// use() can write to it.
std::optional<media::MediaSources> &chosen()
{
    static std::optional<media::MediaSources> sources;
    return sources;
}

// Read anew for each recorder or camera facility, so use() affects those made after it.
media::MediaSources current()
{
    return chosen() ? *chosen() : media::MediaSources::devices();
}

} // namespace

namespace note_devices {

void use(media::MediaSources sources)
{
    chosen() = std::move(sources);
}

std::unique_ptr<media::AudioRecorder> audioRecorder()
{
    return std::make_unique<media::GstAudioRecorder>(current());
}

std::unique_ptr<media::CameraFacility> cameras()
{
    return std::make_unique<media::GstCameraFacility>(current());
}

} // namespace note_devices
