// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

#include "ui/chat/composer_state.h"

class Clock;
class UiHost;
class ViewTimer;
class ViewTimerFactory;

namespace media {
class AudioRecorder;
}
namespace notes {
class VoiceRecorder;
}

// The composer's record button and the voice note it records. A press held for holdMs starts a
// voice note (or, in video-note mode, asks for the round recorder); a shorter press is a tap that
// switches the mode. While held, sliding up locks the recording, and a release far enough to
// the left cancels it; otherwise the release sends it. A locked recording ends only through the
// recording bar's send and cancel.
class RecordButtonState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ComposerState *composer READ composer WRITE setComposer NOTIFY composerChanged)
    Q_PROPERTY(bool videoMode READ videoMode NOTIFY videoModeChanged)
    Q_PROPERTY(bool recording READ recording NOTIFY recordingChanged)
    Q_PROPERTY(bool locked READ locked NOTIFY recordingChanged)
    Q_PROPERTY(double dragDx READ dragDx NOTIFY dragChanged)
    Q_PROPERTY(double level READ level NOTIFY levelChanged)
    Q_PROPERTY(QString timeText READ timeText NOTIFY timeChanged)

public:
    using RecorderFactory = std::function<std::unique_ptr<media::AudioRecorder>()>;

    static constexpr int holdMs = 300;
    static constexpr double lockDy = -70;
    static constexpr double cancelDx = -120;
    static constexpr int refreshMs = 200;

    explicit RecordButtonState(QObject *parent = nullptr);
    ~RecordButtonState() override;

    // Tests hand in their timers, clock, host and synthetic recorders.
    void setTimers(ViewTimerFactory &timers);
    void setClock(const Clock &clock) { _clock = &clock; }
    void setHost(UiHost *host) { _host = host; }
    void setRecorderFactory(RecorderFactory factory) { _makeRecorder = std::move(factory); }
    // The hint of the first tap shows once per program run; tests start each case afresh.
    static void forgetHintShown();

    ComposerState *composer() const { return _composer; }
    void setComposer(ComposerState *composer);
    bool videoMode() const { return _videoMode; }
    bool recording() const { return _recorder != nullptr; }
    bool locked() const { return _locked; }
    double dragDx() const { return _dragDx; }
    double level() const;
    QString timeText() const;
    notes::VoiceRecorder *recorder() const { return _recorder.get(); }

    // The button's gesture: press, movement from where it was pressed, release.
    Q_INVOKABLE void press();
    Q_INVOKABLE void move(double dx, double dy);
    Q_INVOKABLE void release();
    // The recording bar's buttons.
    Q_INVOKABLE void sendVoice();
    Q_INVOKABLE void cancelVoice();
    // Something else took the screen (the lock, another page): a running note is dropped.
    Q_INVOKABLE void discard();

    QCoro::Task<void> sendVoiceNote();
    QCoro::Task<void> cancelVoiceNote();

Q_SIGNALS:
    void composerChanged();
    void videoModeChanged();
    void recordingChanged();
    void dragChanged();
    void levelChanged();
    void timeChanged();
    // A long press in video-note mode: the view opens the round recorder.
    void roundRequested();

private:
    const Clock &clock() const;
    void onHeld();
    void tap();
    QCoro::Task<void> startVoice();
    void setDrag(double dx);
    void setLocked(bool locked);
    UiHost *host() const;
    ViewTimerFactory &timers() const;

    QPointer<ComposerState> _composer;
    ViewTimerFactory *_timers = nullptr;
    const Clock *_clock = nullptr;
    UiHost *_host = nullptr;
    RecorderFactory _makeRecorder;
    std::unique_ptr<ViewTimer> _holdTimer;
    std::unique_ptr<ViewTimer> _refresh;
    std::shared_ptr<notes::VoiceRecorder> _recorder;
    bool _pressed = false;
    bool _held = false;
    bool _videoMode = false;
    bool _locked = false;
    double _dragDx = 0;
};
