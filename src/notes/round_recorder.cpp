// SPDX-License-Identifier: GPL-3.0-or-later
#include "notes/round_recorder.h"

#include "core/completion.h"
#include "core/detach.h"
#include "core/time.h"
#include "media/media_error.h"
#include "notes/note_names.h"
#include "notes/recording_folder.h"

#include <QFile>
#include <QFileInfo>
#include <QVideoSink>

namespace notes {

// Runs one round note from choosing a camera to a single result. init lists the cameras and opens
// one, startRecording and finish bracket the recording, and all endings meet in _close, which
// settles the result once. The object may be destroyed or closed during any co_await, so the
// coroutines hold a QPointer to it and test that and _closed before they go on.
RoundRecorder::RoundRecorder(media::CameraFacility &facility, const Clock &clock, QObject *parent)
    : QObject(parent), _facility(facility), _clock(clock), _result(std::make_shared<Completion<std::optional<PickedFile>>>())
{
    _tick.setInterval(tickMs);
    connect(&_tick, &QTimer::timeout, this, &RoundRecorder::_onTick);
}

RoundRecorder::~RoundRecorder()
{
    // Settles the result without a note, so that a caller still waiting in result() is not left
    // hanging.
    _close(std::nullopt);
}

QCoro::Task<void> RoundRecorder::init()
{
    const QPointer<RoundRecorder> self(this);
    try {
        QList<media::CameraInfo> cameras = co_await _facility.cameras();
        if (!self || _closed)
            co_return;
        _cameras = std::move(cameras);
        Q_EMIT cameraCountChanged();
        if (_cameras.isEmpty()) {
            _setError();
            co_return;
        }
        // The first camera that faces the user wins; without one, the first in the list stays
        // chosen.
        _cameraIndex = 0;
        for (int i = 0; i < _cameras.size(); ++i) {
            if (_cameras[i].facesUser) {
                _cameraIndex = i;
                break;
            }
        }
        co_await _open();
    } catch (...) {
        if (self && !_closed)
            _setError();
    }
}

QCoro::Task<void> RoundRecorder::_open()
{
    const QPointer<RoundRecorder> self(this);
    // Moved out before the signal, so listeners already find no controller. The old camera is
    // disposed of before the next one is opened.
    if (std::unique_ptr<media::CameraController> old = std::move(_controller)) {
        Q_EMIT readyChanged();
        co_await old->dispose();
        if (!self || _closed)
            co_return;
    }
    const QString folder = privateRecordingFolder(QString::fromLatin1(cameraFolderName));
    if (folder.isEmpty())
        throw MediaError(QStringLiteral("capture_failed"), QStringLiteral("no private folder"));
    media::CameraFacility &facility = _facility;
    std::unique_ptr<media::CameraController> controller = co_await facility.open(_cameras[_cameraIndex], mediumPreset, folder);
    if (!self || _closed) {
        // The page went while the camera opened: nobody will show or stop it.
        co_await controller->dispose();
        co_return;
    }
    _controller = std::move(controller);
    _controller->setPreviewSink(_sink);
    Q_EMIT readyChanged();
}

QCoro::Task<void> RoundRecorder::switchCamera()
{
    if (_cameras.size() < 2 || _recording || _finishing || _closed)
        co_return;
    // Wraps around: with three cameras, 0, 1, 2 and then 0 again.
    _cameraIndex = (_cameraIndex + 1) % int(_cameras.size());
    try {
        co_await _open();
    } catch (...) {
        // The old camera is gone already: the spinner stays and record stays off.
    }
}

QCoro::Task<void> RoundRecorder::startRecording()
{
    if (!_controller || _recording || _finishing || _closed || !_error.isEmpty())
        co_return;
    const QPointer<RoundRecorder> self(this);
    media::CameraController *controller = _controller.get();
    try {
        co_await controller->startRecording();
    } catch (...) {
        if (self && !_closed)
            _setError();
        co_return;
    }
    // Finished or left meanwhile: the controller's release drops what it started.
    if (!self || _closed || _finishing)
        co_return;
    _recording = true;
    // Taken only once the camera has started, so its start-up time does not count towards the
    // note.
    _startMs = _clock.monotonicMs();
    _tick.start();
    Q_EMIT recordingChanged();
    Q_EMIT elapsedMsChanged();
}

void RoundRecorder::_onTick()
{
    if (_closed)
        return;
    // At the limit the note is finished as if the user had sent it.
    if (elapsedMs() >= longestNoteMs) {
        detach(finish(true));
        return;
    }
    Q_EMIT elapsedMsChanged();
}

QCoro::Task<void> RoundRecorder::finish(bool send)
{
    if (_finishing || _closed)
        co_return;
    // Set before the first co_await, so a second call, from the tick or the user, returns at once.
    _finishing = true;
    _tick.stop();
    // Freezes elapsedMs, so the time the camera needs to stop is not added to the note.
    if (_recording)
        _stopMs = _clock.monotonicMs();
    const QPointer<RoundRecorder> self(this);
    std::optional<PickedFile> note;
    if (_controller && _controller->isRecording()) {
        // Read before the wait: afterwards this object may be gone.
        const int64_t ms = elapsedMs();
        media::CameraController *controller = _controller.get();
        QString path;
        try {
            path = co_await controller->stopRecording();
            const QFileInfo info(path);
            // self is tested before _closed, which is a member. A note that is too short, not to
            // be sent or overtaken by leave has its file removed below.
            const bool wanted = send && ms >= shortestNoteMs && self && !_closed;
            if (wanted && info.isFile())
                note = PickedFile { path, roundNoteName(ms, path), info.size(), roundNoteMime(path) };
            else
                QFile::remove(path);
        } catch (...) {
            note.reset();
        }
    }
    if (!self)
        co_return;
    if (_recording) {
        _recording = false;
        Q_EMIT recordingChanged();
    }
    _close(std::move(note));
}

void RoundRecorder::leave()
{
    _close(std::nullopt);
}

QCoro::Task<std::optional<PickedFile>> RoundRecorder::result()
{
    // A copy of the shared pointer keeps the completion alive should the recorder go during the
    // wait.
    const auto result = _result;
    co_await result->ready();
    co_return result->copy();
}

void RoundRecorder::setPreviewSink(QVideoSink *sink)
{
    // Remembered as well, because _open gives it to each controller it opens later.
    _sink = sink;
    if (_controller)
        _controller->setPreviewSink(sink);
}

qint64 RoundRecorder::elapsedMs() const
{
    if (_startMs < 0)
        return 0;
    // Started at 1000 and stopped at 6500 gives 5500 however late it is asked; until the stop the
    // clock is read anew.
    return (_stopMs >= 0 ? _stopMs : _clock.monotonicMs()) - _startMs;
}

void RoundRecorder::_setError()
{
    _error = QStringLiteral("error_no_camera");
    Q_EMIT errorChanged();
}

void RoundRecorder::_close(std::optional<PickedFile> note)
{
    // The first ending wins: a leave during finish settles the result as empty, and the later note
    // is ignored.
    if (_closed)
        return;
    _closed = true;
    _tick.stop();
    _releaseController();
    // Waiters may drop this object: settle last.
    const auto result = _result;
    Q_EMIT finished();
    result->setValue(std::move(note));
}

void RoundRecorder::_releaseController()
{
    std::unique_ptr<media::CameraController> controller = std::move(_controller);
    if (!controller)
        return;
    // The release keeps what it needs; the controller object itself may go at once.
    detach(controller->dispose());
}

} // namespace notes
