// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/camera.h"
#include "media/media_sources.h"

namespace media {

// Cameras from GstDeviceMonitor, or the one synthetic camera of the sources when they name a
// video source (tests). The microphone is the sources' audio source, else the first one
// GstDeviceMonitor lists; without one the camera records pictures only.
class GstCameraFacility final : public CameraFacility
{
public:
    explicit GstCameraFacility(MediaSources sources = MediaSources::devices());
    ~GstCameraFacility() override;

    QCoro::Task<QList<CameraInfo>> cameras() override;
    QCoro::Task<std::unique_ptr<CameraController>> open(CameraInfo camera, QSize preset, QString folder) override;

private:
    struct Devices;
    MediaSources _sources;
    std::shared_ptr<Devices> _devices;
};

} // namespace media
