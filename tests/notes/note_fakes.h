// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "async_test.h"
#include "media/audio_recorder.h"
#include "media/camera.h"

#include <QByteArray>
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// What a fake recorder or camera was asked to do, kept after the fake itself is gone.
struct FakeAudioLog
{
    bool permitted = true;
    bool failStart = false;
    Gate startGate; // when set, start waits for it
    QString path;
    media::AudioRecorder::LevelHandler onLevel;
    bool started = false;
    bool levelsStopped = false;
    int stops = 0;
    bool finalised = false;
    bool destroyed = false;
};

class FakeAudioRecorder final : public media::AudioRecorder
{
public:
    explicit FakeAudioRecorder(std::shared_ptr<FakeAudioLog> log) : _log(std::move(log)) { }
    ~FakeAudioRecorder() override { _log->destroyed = true; }

    QCoro::Task<bool> hasPermission() override;
    QCoro::Task<void> start(QString path, LevelHandler onLevel) override;
    void stopLevels() override;
    QCoro::Task<QString> stop(bool finalise) override;

private:
    std::shared_ptr<FakeAudioLog> _log;
};

struct FakeCameraLog
{
    QStringList events; // "open 0", "start 0", "stop 0", "dispose 0"
    Gate openGate;      // when set, opening waits for it
    Gate stopGate;      // when set, stopping a recording waits for it
    int opensBeforeFailure = -1; // the opens that succeed before the rest fail; -1: none fail
    bool failStart = false;
    QString extension = QStringLiteral("mp4"); // of the files the camera writes
    int controllersAlive = 0;
};

class FakeCameraController final : public media::CameraController
{
public:
    FakeCameraController(std::shared_ptr<FakeCameraLog> log, QString id, QString folder);
    ~FakeCameraController() override { --_log->controllersAlive; }

    void setPreviewSink(QVideoSink *) override { }
    QSize previewSize() const override { return { 640, 480 }; }
    QCoro::Task<void> startRecording() override;
    bool isRecording() const override { return _recording; }
    QCoro::Task<QString> stopRecording() override;
    QCoro::Task<void> dispose() override;

    QString file() const { return _file; }

private:
    std::shared_ptr<FakeCameraLog> _log;
    QString _id;
    QString _folder;
    QString _file;
    bool _recording = false;
};

class FakeCameraFacility final : public media::CameraFacility
{
public:
    FakeCameraFacility(std::shared_ptr<FakeCameraLog> log, QList<media::CameraInfo> cameras)
        : _log(std::move(log)), _cameras(std::move(cameras)) { }

    QCoro::Task<QList<media::CameraInfo>> cameras() override;
    QCoro::Task<std::unique_ptr<media::CameraController>> open(media::CameraInfo camera, QSize preset, QString folder) override;

private:
    std::shared_ptr<FakeCameraLog> _log;
    QList<media::CameraInfo> _cameras;
};

// Cameras "0", "1", …; the one at facingIndex says it faces the user.
QList<media::CameraInfo> fakeCameras(int count, int facingIndex = -1);

// Points the system temporary folder at a fresh folder for the life of the object, so that
// "vr_rec" and "vr_round" start empty and go with it.
class TemporaryFolderRoot
{
public:
    TemporaryFolderRoot();
    ~TemporaryFolderRoot();
    TemporaryFolderRoot(const TemporaryFolderRoot &) = delete;
    TemporaryFolderRoot &operator=(const TemporaryFolderRoot &) = delete;

    QString path() const { return _dir.path(); }
    // The files in one recording folder under it.
    QStringList filesIn(const QString &folderName) const;

private:
    QTemporaryDir _dir;
    QByteArray _previous;
    bool _hadPrevious = false;
};
