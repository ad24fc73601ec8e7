// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/notes_ui/record_button_state.h"

#include "core/detach.h"
#include "core/time.h"
#include "state/app_state.h"
#include "i18n.h"
#include "media/gst_audio_recorder.h"
#include "notes/voice_recorder.h"
#include "ui/bridge/ui_host.h"
#include "ui/bridge/ui_services.h"
#include "ui/chat/view_timer.h"
#include "ui/media_play/duration_text.h"
#include "ui/notes_ui/note_devices.h"

#include <utility>

namespace {

// Once per program run, in any chat.
bool hintShown = false;

// Takes the pointer by value: the coroutine's own copy keeps the recorder alive until the cancel
// is through, even when the button that started it is gone.
QCoro::Task<void> dropRecording(std::shared_ptr<notes::VoiceRecorder> recorder)
{
    co_await recorder->cancel();
    recorder->dispose();
}

} // namespace

RecordButtonState::RecordButtonState(QObject *parent)
    : QObject(parent), _makeRecorder([] { return note_devices::audioRecorder(); })
{
}

RecordButtonState::~RecordButtonState()
{
    // Leaving the chat drops a recording that still runs, file and all.
    if (_recorder)
        detach(dropRecording(std::exchange(_recorder, {})));
}

void RecordButtonState::forgetHintShown()
{
    hintShown = false;
}

// Both timers are dropped because they came from the earlier factory; the next press and the next
// recording make theirs from the new one.
void RecordButtonState::setTimers(ViewTimerFactory &timers)
{
    _timers = &timers;
    _holdTimer.reset();
    _refresh.reset();
}

ViewTimerFactory &RecordButtonState::timers() const
{
    return _timers ? *_timers : ViewTimerFactory::qt();
}

UiHost *RecordButtonState::host() const
{
    return _host ? _host : ui_services::host();
}

void RecordButtonState::setComposer(ComposerState *composer)
{
    if (composer == _composer)
        return;
    _composer = composer;
    // A chat opened: the encoder's plugins load now rather than on the first press.
    if (composer)
        detach(media::GstAudioRecorder::prepare());
    Q_EMIT composerChanged();
}

double RecordButtonState::level() const
{
    return _recorder ? _recorder->level() : 0.0;
}

QString RecordButtonState::timeText() const
{
    return formatDuration(_recorder ? _recorder->elapsedMs() : 0);
}

// Only starts the hold timer. Whether this is a tap or a recording is settled by what comes first,
// release() or onHeld() after 300 ms.
void RecordButtonState::press()
{
    // A running recording is ended by the release of its own press or by the bar.
    if (_recorder || _pressed)
        return;
    _pressed = true;
    _held = false;
    if (!_holdTimer)
        _holdTimer = timers().make(false, [this] { onHeld(); });
    _holdTimer->start(holdMs);
}

void RecordButtonState::onHeld()
{
    if (!_pressed)
        return;
    _held = true;
    // In video mode no _recorder is made here, so the rest of the gesture does nothing: move() and
    // release() both return without one.
    if (_videoMode)
        Q_EMIT roundRequested();
    else
        detach(startVoice());
}

void RecordButtonState::move(double dx, double dy)
{
    if (!_held || !_recorder || _locked)
        return;
    // The sideways drag is stored before the lock is tested, and once locked further moves are
    // ignored. With lockDy at -70, a dy of -71 locks and -70 does not yet.
    setDrag(dx);
    if (dy < lockDy)
        setLocked(true);
}

void RecordButtonState::release()
{
    // Clearing the flag as it is read makes a second release, or one after discard(), do nothing.
    if (!std::exchange(_pressed, false))
        return;
    // Still unheld means the timer has not fired, so it is stopped before the press counts as a
    // tap.
    if (!std::exchange(_held, false)) {
        if (_holdTimer)
            _holdTimer->stop();
        tap();
        return;
    }
    // Nothing is left to end when the start has failed or video mode was on, and a locked
    // recording outlives the release.
    if (!_recorder || _locked)
        return;
    // With cancelDx at -120, a drag of -121 cancels and one of exactly -120 still sends.
    if (_dragDx < cancelDx)
        cancelVoice();
    else
        sendVoice();
}

void RecordButtonState::tap()
{
    if (_recorder)
        return;
    _videoMode = !_videoMode;
    Q_EMIT videoModeChanged();
    if (std::exchange(hintShown, true))
        return;
    // The text is picked after the switch, so it speaks of the mode just entered.
    if (UiHost *ui = host())
        ui->showInfo(::tr(_videoMode ? QStringLiteral("hold_to_record_video") : QStringLiteral("hold_to_record")));
}

QCoro::Task<void> RecordButtonState::startVoice()
{
    if (_recorder)
        co_return;
    // The button can be destroyed while the start is awaited; the coroutine does not keep it
    // alive, so self is tested before members are touched again.
    QPointer<RecordButtonState> self(this);
    auto recorder = std::make_shared<notes::VoiceRecorder>(_makeRecorder(), clock());
    // Set before the wait, so that a move, release or cancel during the start already finds the
    // recorder.
    _recorder = recorder;
    _locked = false;
    _dragDx = 0;
    connect(recorder.get(), &notes::VoiceRecorder::levelChanged, this, &RecordButtonState::levelChanged);
    if (!_refresh)
        _refresh = timers().make(true, [this] { Q_EMIT timeChanged(); });
    _refresh->start(refreshMs);
    Q_EMIT recordingChanged();
    Q_EMIT dragChanged();
    Q_EMIT timeChanged();

    const QString problem = co_await recorder->startOrProblem();
    if (problem.isEmpty())
        co_return;
    // A release meanwhile already ended it; only a recording still shown is taken back here.
    recorder->dispose();
    // The comparison also protects a newer recording: if this one was released and another press
    // has begun its own, _recorder holds that one and must stay.
    if (!self || _recorder != recorder)
        co_return;
    _recorder.reset();
    _refresh->stop();
    Q_EMIT recordingChanged();
    if (UiHost *ui = host())
        ui->showInfo(::tr(problem));
}

void RecordButtonState::sendVoice()
{
    detach(sendVoiceNote());
}

void RecordButtonState::cancelVoice()
{
    detach(cancelVoiceNote());
}

// Clears the gesture as well as the recording, so a finger still down can neither start a note
// when the timer fires nor send one on release.
void RecordButtonState::discard()
{
    _pressed = false;
    _held = false;
    if (_holdTimer)
        _holdTimer->stop();
    cancelVoice();
}

QCoro::Task<void> RecordButtonState::sendVoiceNote()
{
    if (!_recorder)
        co_return;
    // Cleared before the wait: a second release finds nothing to send.
    std::shared_ptr<notes::VoiceRecorder> recorder = std::exchange(_recorder, {});
    QPointer<RecordButtonState> self(this);
    // The composer is held from before the wait: if setComposer changes it meanwhile, the note
    // still goes to the chat it was recorded in.
    QPointer<ComposerState> composer = _composer;
    if (_refresh)
        _refresh->stop();
    // The recorder is already taken out, so whoever hears these signals reads recording() as
    // false.
    setLocked(false);
    setDrag(0);
    Q_EMIT recordingChanged();
    // It waits for a start still running, so a quick release leaves no recording behind.
    const std::optional<PickedFile> note = co_await recorder->finish();
    recorder->dispose();
    // There may be no note to send, and the button or the composer may have gone during the wait.
    if (note && self && composer)
        co_await composer->sendNote(*note);
}

QCoro::Task<void> RecordButtonState::cancelVoiceNote()
{
    if (!_recorder)
        co_return;
    std::shared_ptr<notes::VoiceRecorder> recorder = std::exchange(_recorder, {});
    if (_refresh)
        _refresh->stop();
    setLocked(false);
    setDrag(0);
    Q_EMIT recordingChanged();
    // Members are not touched after this wait, so unlike sendVoiceNote no guard on the button is
    // needed.
    co_await dropRecording(std::move(recorder));
}

void RecordButtonState::setDrag(double dx)
{
    if (dx == _dragDx)
        return;
    _dragDx = dx;
    Q_EMIT dragChanged();
}

void RecordButtonState::setLocked(bool locked)
{
    if (locked == _locked)
        return;
    _locked = locked;
    Q_EMIT recordingChanged();
}

// A clock set by hand comes first, then the application's, then the system's when there is no
// application state.
const Clock &RecordButtonState::clock() const
{
    if (_clock)
        return *_clock;
    // The application's clock, which tests drive by hand.
    if (AppState *state = ui_services::state())
        return state->clock();
    return Clock::system();
}
