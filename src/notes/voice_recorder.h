// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "repo/picked_file.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>

class Clock;
template<typename T>
class Completion;

namespace media {
class AudioRecorder;
}

namespace notes {

// One voice note, from the press of the microphone button to the file that is sent. Made,
// started, then finished or cancelled, then disposed; one recording per object. The time is
// taken on the injected clock's monotonic side.
class VoiceRecorder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double level READ level NOTIFY levelChanged)

public:
    static constexpr int64_t shortestNoteMs = 700;

    explicit VoiceRecorder(std::unique_ptr<media::AudioRecorder> recorder, const Clock &clock, QObject *parent = nullptr);
    ~VoiceRecorder() override;

    // False without an audio input; true once the recording runs. Failures of the recorder
    // propagate. Recording goes to "<temp>/vr_rec/rec_<ms>.m4a".
    QCoro::Task<bool> start();
    // start() for the screen: empty when recording, else the message key to show
    // ("error_no_microphone"), for no input and for a failed start alike.
    QCoro::Task<QString> startOrProblem();
    // The note, or nothing when it is shorter than 700 ms or its file is gone (the file is
    // deleted then). Called while start has not returned yet, it waits for it first, so a
    // quick release never leaves a recording running.
    QCoro::Task<std::optional<PickedFile>> finish();
    // Stops and deletes the recording; waits for a start still running, like finish.
    QCoro::Task<void> cancel();
    // Releases the recorder. A start still running ends in nothing and leaves no file.
    void dispose();

    int64_t elapsedMs() const;
    double level() const { return _level; }
    const QList<double> &levels() const { return _levels; }
    QString path() const { return _path; }

Q_SIGNALS:
    void levelChanged();

private:
    enum class Phase { Created, Starting, Recording, Stopping, Stopped, Failed, Disposed };

    void _onLevel(double peakDbfs);
    void _freezeTime();
    QCoro::Task<bool> _awaitStart();

    std::unique_ptr<media::AudioRecorder> _recorder;
    const Clock &_clock;
    Phase _phase = Phase::Created;
    std::shared_ptr<Completion<bool>> _started;
    QList<double> _levels;
    bool _listening = false;
    double _level = 0.0;
    QString _path;
    int64_t _startMs = -1;
    int64_t _stopMs = -1;
};

} // namespace notes
