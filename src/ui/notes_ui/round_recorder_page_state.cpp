// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/notes_ui/round_recorder_page_state.h"

#include "core/detach.h"
#include "core/time.h"
#include "state/app_state.h"
#include "i18n.h"
#include "ui/bridge/ui_services.h"
#include "media/camera.h"
#include "notes/round_recorder.h"
#include "ui/media_play/duration_text.h"
#include "ui/notes_ui/note_devices.h"

#include <QVideoSink>

#include <algorithm>

// Runs one recording session for a page. open() makes the recorder, starts a coroutine that waits
// for its result, then sets up the camera. The buttons ask the recorder to start, finish or
// switch, and its signals are passed on as the page's own. A finished note comes back through the
// waiting coroutine, which hands it to the composer. _closed is set when the recorder finishes or
// the page is left, and is never cleared, so a page serves a single session.
RoundRecorderPageState::RoundRecorderPageState(QObject *parent) : QObject(parent) { }

RoundRecorderPageState::~RoundRecorderPageState()
{
    if (_recorder)
        _recorder->leave();
}

void RoundRecorderPageState::setFacility(std::unique_ptr<media::CameraFacility> facility)
{
    _facility = std::move(facility);
}

void RoundRecorderPageState::setComposer(ComposerState *composer)
{
    if (composer == _composer)
        return;
    _composer = composer;
    Q_EMIT composerChanged();
}

// The sink may come before or after open(): a recorder that exists gets it here, a later one gets
// it when it is made. An object that is not a QVideoSink reaches the recorder as null.
void RoundRecorderPageState::setPreviewSink(QObject *sink)
{
    if (sink == _sink)
        return;
    _sink = sink;
    if (_recorder)
        _recorder->setPreviewSink(qobject_cast<QVideoSink *>(sink));
    Q_EMIT previewSinkChanged();
}

QString RoundRecorderPageState::error() const
{
    return _recorder && !_recorder->error().isEmpty() ? ::tr(_recorder->error()) : QString();
}

bool RoundRecorderPageState::ready() const
{
    return _recorder && _recorder->ready();
}

bool RoundRecorderPageState::recording() const
{
    return _recorder && _recorder->recording();
}

bool RoundRecorderPageState::canSwitch() const
{
    return _recorder && _recorder->cameraCount() >= 2 && !_recorder->recording() && !_closed;
}

double RoundRecorderPageState::progress() const
{
    if (!_recorder)
        return 0;
    // Both sides are made double first, as whole-number division would give 0 until the very end.
    // Half of longestNoteMs gives 0.5, and a recording that runs slightly over stays at 1.
    return std::clamp(double(_recorder->elapsedMs()) / double(notes::RoundRecorder::longestNoteMs), 0.0, 1.0);
}

QString RoundRecorderPageState::timeText() const
{
    return formatDuration(_recorder ? _recorder->elapsedMs() : 0);
}

void RoundRecorderPageState::open()
{
    if (_recorder || _closed)
        return;
    if (!_facility)
        _facility = note_devices::cameras();
    // The recorder is built on the facility, which is declared before it in the class and
    // therefore destroyed after it. Keep that order.
    _recorder = std::make_unique<notes::RoundRecorder>(*_facility, clock());
    notes::RoundRecorder *recorder = _recorder.get();
    // The four signals share one signature, so one loop can tie them all to changed.
    for (auto signal : {&notes::RoundRecorder::errorChanged, &notes::RoundRecorder::readyChanged,
                        &notes::RoundRecorder::recordingChanged, &notes::RoundRecorder::cameraCountChanged})
        connect(recorder, signal, this, &RoundRecorderPageState::changed);
    connect(recorder, &notes::RoundRecorder::elapsedMsChanged, this, &RoundRecorderPageState::elapsedChanged);
    connect(recorder, &notes::RoundRecorder::finished, this, [this] {
        // Set before the signals, so that handlers reading closed, canRecord or canSwitch get the
        // final state.
        _closed = true;
        Q_EMIT changed();
        Q_EMIT closedChanged();
    });
    recorder->setPreviewSink(qobject_cast<QVideoSink *>(_sink.data()));
    // The wait for the result begins before the camera is set up, so it is in place before the
    // recorder can finish.
    detach(sendWhenDone());
    detach(recorder->init());
    Q_EMIT changed();
}

QCoro::Task<void> RoundRecorderPageState::sendWhenDone()
{
    QPointer<RoundRecorderPageState> self(this);
    notes::RoundRecorder *recorder = _recorder.get();
    const std::optional<PickedFile> note = co_await recorder->result();
    // The page may be gone after the wait, so self is tested before _composer is read. The
    // composer is the one set at this moment, not the one at open().
    if (!self || !note || !_composer)
        co_return;
    co_await _composer->sendNote(*note);
}

void RoundRecorderPageState::recordOrSend()
{
    // canRecord() includes ready(), which is false without a recorder, so _recorder can be used
    // freely below.
    if (!canRecord())
        return;
    if (_recorder->recording())
        detach(_recorder->finish(true));
    else
        detach(_recorder->startRecording());
}

void RoundRecorderPageState::cancel()
{
    // With a session running, the page closes when the recorder emits finished, not here. Before
    // open() or after closing, leave() does the work.
    if (_recorder && !_closed)
        detach(_recorder->finish(false));
    else
        leave();
}

void RoundRecorderPageState::switchCamera()
{
    if (canSwitch())
        detach(_recorder->switchCamera());
}

void RoundRecorderPageState::leave()
{
    if (_recorder)
        _recorder->leave();
    // Tested after the recorder has left: if that already emitted finished, the page is closed and
    // the signals are not sent twice.
    if (!_closed) {
        _closed = true;
        Q_EMIT changed();
        Q_EMIT closedChanged();
    }
}

const Clock &RoundRecorderPageState::clock() const
{
    if (_clock)
        return *_clock;
    // The application's clock, which tests drive by hand.
    if (AppState *state = ui_services::state())
        return state->clock();
    return Clock::system();
}
