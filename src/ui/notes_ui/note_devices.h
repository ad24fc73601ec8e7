// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/media_sources.h"

#include <memory>

namespace media {
class AudioRecorder;
class CameraFacility;
}

// Where the screen's recorders take their sound and picture: the machine's devices, or, in
// tests and screenshots, synthetic sources set before the screen opens.
namespace note_devices {

void use(media::MediaSources sources);
std::unique_ptr<media::AudioRecorder> audioRecorder();
std::unique_ptr<media::CameraFacility> cameras();

} // namespace note_devices
