// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QSize>
#include <QString>

#include <memory>

class QVideoSink;

namespace media {

struct CameraInfo
{
    QString id;
    QString name;
    // Desktop cameras do not say which way they face; true only where the device tells.
    bool facesUser = false;
};

// One open camera with its microphone: a live preview, and at most one recording at a time.
// Everything it reports arrives on the thread that opened it.
class CameraController
{
public:
    virtual ~CameraController() = default;

    // Where the preview's frames go; null stops showing them.
    virtual void setPreviewSink(QVideoSink *sink) = 0;
    // The size of the camera's frames; empty until one has been shown in the sink.
    virtual QSize previewSize() const = 0;
    // Starts writing H.264 with AAC into an MP4 file. Throws MediaError("recording_failed").
    virtual QCoro::Task<void> startRecording() = 0;
    virtual bool isRecording() const = 0;
    // Ends the recording properly (the MP4 index is written at the end of the stream) and
    // gives the file. Throws MediaError("recording_failed") when the stream does not end.
    virtual QCoro::Task<QString> stopRecording() = 0;
    // Releases camera and microphone; a recording still running is dropped and its file deleted.
    // It keeps what it needs: the controller object may be destroyed while it runs.
    virtual QCoro::Task<void> dispose() = 0;
};

// Lists the cameras and opens them.
class CameraFacility
{
public:
    virtual ~CameraFacility() = default;

    virtual QCoro::Task<QList<CameraInfo>> cameras() = 0;
    // Opens the camera at the size nearest to preset, with sound, recording into folder.
    // Throws MediaError("no_camera") or ("capture_failed").
    virtual QCoro::Task<std::unique_ptr<CameraController>> open(CameraInfo camera, QSize preset, QString folder) = 0;
};

} // namespace media
