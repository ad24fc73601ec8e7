// SPDX-License-Identifier: GPL-3.0-or-later
#include "note_fakes.h"

#include "media/media_error.h"

#include <QFile>

namespace {

// Imitates the audio recorder and the cameras: the fakes write small dummy files and note what
// they were asked in a shared log that outlives them. The same log steers them, with flags that
// make a start fail and gates that hold a coroutine until the test opens them. TemporaryFolderRoot
// redirects TMPDIR for as long as it lives.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

QCoro::Task<bool> FakeAudioRecorder::hasPermission()
{
    co_return _log->permitted;
}

QCoro::Task<void> FakeAudioRecorder::start(QString path, LevelHandler onLevel)
{
    // This copy lives in the coroutine, so the log stays valid if the recorder is destroyed while
    // the gate is closed; no member is used after it.
    const std::shared_ptr<FakeAudioLog> log = _log;
    if (log->startGate)
        co_await log->startGate->ready();
    // Tested after the gate, so failStart can still be set while the start is held. A failure
    // leaves no file and started false.
    if (log->failStart)
        throw MediaError(QStringLiteral("recording_failed"));
    writeFile(path, QByteArrayLiteral("not really audio"));
    log->path = path;
    log->onLevel = std::move(onLevel);
    log->started = true;
}

void FakeAudioRecorder::stopLevels()
{
    _log->onLevel = nullptr;
    _log->levelsStopped = true;
}

QCoro::Task<QString> FakeAudioRecorder::stop(bool finalise)
{
    ++_log->stops;
    // The flag is just noted: the file stays on disk either way.
    _log->finalised = finalise;
    co_return QString(_log->path);
}

FakeCameraController::FakeCameraController(std::shared_ptr<FakeCameraLog> log, QString id, QString folder)
    : _log(std::move(log)), _id(std::move(id)), _folder(std::move(folder))
{
    ++_log->controllersAlive;
}

QCoro::Task<void> FakeCameraController::startRecording()
{
    _log->events << QStringLiteral("start ") + _id;
    if (_log->failStart)
        throw MediaError(QStringLiteral("recording_failed"));
    // Camera "0" with the default extension writes cam_0.mp4.
    _file = QDir(_folder).filePath(QStringLiteral("cam_%1.%2").arg(_id, _log->extension));
    writeFile(_file, QByteArrayLiteral("not really video"));
    _recording = true;
    co_return;
}

QCoro::Task<QString> FakeCameraController::stopRecording()
{
    const std::shared_ptr<FakeCameraLog> log = _log;
    log->events << QStringLiteral("stop ") + _id;
    // Cleared before the gate, so a dispose during the wait finds no recording and keeps the file.
    _recording = false;
    // Copied before the wait, since the controller may be gone when the gate opens.
    const QString file = _file;
    if (log->stopGate)
        co_await log->stopGate->ready();
    co_return file;
}

QCoro::Task<void> FakeCameraController::dispose()
{
    _log->events << QStringLiteral("dispose ") + _id;
    if (_recording)
        QFile::remove(_file);
    _recording = false;
    co_return;
}

QCoro::Task<QList<media::CameraInfo>> FakeCameraFacility::cameras()
{
    co_return QList<media::CameraInfo>(_cameras);
}

QCoro::Task<std::unique_ptr<media::CameraController>> FakeCameraFacility::open(media::CameraInfo camera, QSize, QString folder)
{
    const std::shared_ptr<FakeCameraLog> log = _log;
    log->events << QStringLiteral("open ") + camera.id;
    if (log->openGate)
        co_await log->openGate->ready();
    // With 1, the first open succeeds and lowers the count to 0, and the second throws. A negative
    // count is left alone, so opening goes on succeeding.
    if (log->opensBeforeFailure == 0)
        throw MediaError(QStringLiteral("capture_failed"));
    if (log->opensBeforeFailure > 0)
        --log->opensBeforeFailure;
    co_return std::make_unique<FakeCameraController>(log, camera.id, folder);
}

QList<media::CameraInfo> fakeCameras(int count, int facingIndex)
{
    QList<media::CameraInfo> cameras;
    for (int i = 0; i < count; ++i)
        cameras.append(media::CameraInfo { QString::number(i), QStringLiteral("camera %1").arg(i), i == facingIndex });
    return cameras;
}

TemporaryFolderRoot::TemporaryFolderRoot()
{
    // Remembered apart from the value, because qgetenv returns an empty array for an unset
    // variable too.
    _hadPrevious = qEnvironmentVariableIsSet("TMPDIR");
    _previous = qgetenv("TMPDIR");
    // _dir was created before this body ran, so it lies in the earlier temporary folder.
    qputenv("TMPDIR", QFile::encodeName(_dir.path()));
}

TemporaryFolderRoot::~TemporaryFolderRoot()
{
    if (_hadPrevious)
        qputenv("TMPDIR", _previous);
    else
        qunsetenv("TMPDIR");
}

QStringList TemporaryFolderRoot::filesIn(const QString &folderName) const
{
    // Hidden files count too, so a leftover dot file shows up; a missing folder gives an empty
    // list.
    return QDir(QDir(_dir.path()).filePath(folderName)).entryList(QDir::Files | QDir::Hidden);
}
