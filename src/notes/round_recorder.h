// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/camera.h"
#include "repo/picked_file.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>

class Clock;
class QVideoSink;
template<typename T>
class Completion;

namespace notes {

// What the round-note recorder page does, without the page: finds and opens a camera, shows
// its preview, records up to a minute and ends with the note or with nothing. The page calls
// init when it appears and leave when it goes by any other way than its buttons.
class RoundRecorder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(bool recording READ recording NOTIFY recordingChanged)
    Q_PROPERTY(int cameraCount READ cameraCount NOTIFY cameraCountChanged)
    Q_PROPERTY(qint64 elapsedMs READ elapsedMs NOTIFY elapsedMsChanged)

public:
    static constexpr int64_t shortestNoteMs = 800;
    static constexpr int64_t longestNoteMs = 60'000;
    static constexpr int tickMs = 100;
    static constexpr QSize mediumPreset { 640, 480 };

    RoundRecorder(media::CameraFacility &facility, const Clock &clock, QObject *parent = nullptr);
    ~RoundRecorder() override;

    // Lists the cameras and opens the first one facing the user, else the first.
    QCoro::Task<void> init();
    // The next camera; the old one is released before the new one opens. Only with two or
    // more cameras and while not recording.
    QCoro::Task<void> switchCamera();
    QCoro::Task<void> startRecording();
    // Runs once: the send button, the cancel button and the minute's end all come here.
    QCoro::Task<void> finish(bool send);
    // The page went without its buttons (Esc, the lock, leaving the chat): camera and
    // microphone are released, an unfinished recording is deleted, the result is nothing.
    void leave();
    // The note once the page closes, or nothing.
    QCoro::Task<std::optional<PickedFile>> result();

    void setPreviewSink(QVideoSink *sink);
    media::CameraController *controller() const { return _controller.get(); }
    int cameraIndex() const { return _cameraIndex; }
    QString error() const { return _error; }
    bool ready() const { return _controller != nullptr; }
    bool recording() const { return _recording; }
    int cameraCount() const { return int(_cameras.size()); }
    qint64 elapsedMs() const;
    bool closed() const { return _closed; }

Q_SIGNALS:
    void errorChanged();
    void readyChanged();
    void recordingChanged();
    void cameraCountChanged();
    void elapsedMsChanged();
    void finished();

private:
    QCoro::Task<void> _open();
    void _onTick();
    void _setError();
    void _close(std::optional<PickedFile> note);
    void _releaseController();

    media::CameraFacility &_facility;
    const Clock &_clock;
    std::unique_ptr<media::CameraController> _controller;
    QList<media::CameraInfo> _cameras;
    int _cameraIndex = 0;
    QString _error;
    int64_t _startMs = -1;
    int64_t _stopMs = -1;
    QTimer _tick;
    bool _recording = false;
    bool _finishing = false;
    bool _closed = false;
    QPointer<QVideoSink> _sink;
    std::shared_ptr<Completion<std::optional<PickedFile>>> _result;
};

} // namespace notes
