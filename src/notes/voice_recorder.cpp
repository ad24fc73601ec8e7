// SPDX-License-Identifier: GPL-3.0-or-later
#include "notes/voice_recorder.h"

#include "core/completion.h"
#include "core/time.h"
#include "media/audio_recorder.h"
#include "media/media_error.h"
#include "notes/note_names.h"
#include "notes/recording_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace notes {

VoiceRecorder::VoiceRecorder(std::unique_ptr<media::AudioRecorder> recorder, const Clock &clock, QObject *parent)
    : QObject(parent), _recorder(std::move(recorder)), _clock(clock)
{
}

VoiceRecorder::~VoiceRecorder()
{
    // Dropped without finish or cancel: the recording is released with the recorder, and what
    // it wrote must not stay behind.
    const bool unfinished = _phase == Phase::Starting || _phase == Phase::Recording;
    _recorder.reset();
    if (unfinished && !_path.isEmpty())
        QFile::remove(_path);
}

QCoro::Task<bool> VoiceRecorder::start()
{
    if (_phase != Phase::Created)
        co_return false;
    _phase = Phase::Starting;
    const auto started = std::make_shared<Completion<bool>>();
    _started = started;
    const QPointer<VoiceRecorder> self(this);
    media::AudioRecorder *recorder = _recorder.get();
    try {
        const bool permitted = co_await recorder->hasPermission();
        if (!self || _phase != Phase::Starting) {
            started->setValue(false);
            co_return false;
        }
        if (!permitted) {
            _phase = Phase::Failed;
            started->setValue(false);
            co_return false;
        }
        const QString folder = privateRecordingFolder(QString::fromLatin1(voiceFolderName));
        if (folder.isEmpty())
            throw MediaError(QStringLiteral("recording_failed"), QStringLiteral("no private folder"));
        _path = QDir(folder).filePath(QStringLiteral("rec_%1.m4a").arg(_clock.nowMs()));
        auto onLevel = [self](double peakDbfs) {
            if (self)
                self->_onLevel(peakDbfs);
        };
        co_await recorder->start(_path, std::move(onLevel));
    } catch (...) {
        if (self && _phase == Phase::Starting)
            _phase = Phase::Failed;
        started->setValue(false);
        throw;
    }
    // Disposed meanwhile: the recorder is gone and took the recording with it; what it may
    // have written goes too.
    if (!self || _phase != Phase::Starting) {
        if (self)
            QFile::remove(_path);
        started->setValue(false);
        co_return false;
    }
    _startMs = _clock.monotonicMs();
    _listening = true;
    _phase = Phase::Recording;
    started->setValue(true);
    co_return true;
}

QCoro::Task<QString> VoiceRecorder::startOrProblem()
{
    bool recording = false;
    try {
        recording = co_await start();
    } catch (...) {
        recording = false;
    }
    co_return recording ? QString() : QStringLiteral("error_no_microphone");
}

QCoro::Task<bool> VoiceRecorder::_awaitStart()
{
    if (_phase != Phase::Starting)
        co_return _phase == Phase::Recording;
    const std::shared_ptr<Completion<bool>> started = _started;
    co_await started->ready();
    co_return started->copy();
}

void VoiceRecorder::_freezeTime()
{
    _stopMs = _clock.monotonicMs();
    _listening = false;
    _recorder->stopLevels();
    _phase = Phase::Stopping;
}

QCoro::Task<std::optional<PickedFile>> VoiceRecorder::finish()
{
    const QPointer<VoiceRecorder> self(this);
    const bool recording = co_await _awaitStart();
    if (!self || !recording || _phase != Phase::Recording)
        co_return std::nullopt;
    _freezeTime();
    const int64_t ms = elapsedMs();
    const QString name = voiceNoteName(ms, _levels);
    QString file = _path;
    bool finalised = true;
    try {
        const QString reported = co_await _recorder->stop(true);
        if (!reported.isEmpty())
            file = reported;
    } catch (const MediaError &) {
        finalised = false; // an MP4 without its index plays nowhere
    }
    if (self)
        _phase = Phase::Stopped;
    if (!finalised || ms < shortestNoteMs) {
        QFile::remove(file);
        co_return std::nullopt;
    }
    const QFileInfo info(file);
    if (!info.isFile())
        co_return std::nullopt;
    co_return PickedFile { file, name, info.size(), QStringLiteral("audio/mp4") };
}

QCoro::Task<void> VoiceRecorder::cancel()
{
    const QPointer<VoiceRecorder> self(this);
    const bool recording = co_await _awaitStart();
    if (!self || !recording || _phase != Phase::Recording)
        co_return;
    _freezeTime();
    QString file = _path;
    try {
        const QString reported = co_await _recorder->stop(false);
        if (!reported.isEmpty())
            file = reported;
    } catch (const MediaError &) {
    }
    if (self)
        _phase = Phase::Stopped;
    QFile::remove(file);
}

void VoiceRecorder::dispose()
{
    const bool unfinished = _phase == Phase::Starting || _phase == Phase::Recording;
    _phase = Phase::Disposed;
    _listening = false;
    _recorder.reset();
    if (unfinished && !_path.isEmpty())
        QFile::remove(_path);
    if (_level != 0.0) {
        _level = 0.0;
        Q_EMIT levelChanged();
    }
}

int64_t VoiceRecorder::elapsedMs() const
{
    if (_startMs < 0)
        return 0;
    return (_stopMs >= 0 ? _stopMs : _clock.monotonicMs()) - _startMs;
}

void VoiceRecorder::_onLevel(double peakDbfs)
{
    if (!_listening)
        return;
    _level = levelFromDbfs(peakDbfs);
    _levels.append(_level);
    Q_EMIT levelChanged();
}

} // namespace notes
