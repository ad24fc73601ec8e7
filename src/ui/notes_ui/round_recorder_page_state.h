// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "ui/chat/composer_state.h"

class Clock;

namespace media {
class CameraFacility;
}
namespace notes {
class RoundRecorder;
}

// The round-note recorder page over the chat: the camera's preview, record, send, cancel and
// camera switch. The page ends through its buttons (sent or cancelled) or by leaving (Esc, the
// lock, the chat closing), which releases camera and microphone and deletes an unfinished file.
class RoundRecorderPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ComposerState *composer READ composer WRITE setComposer NOTIFY composerChanged)
    Q_PROPERTY(QObject *previewSink READ previewSink WRITE setPreviewSink NOTIFY previewSinkChanged)
    // The translated problem, empty while there is none.
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(bool recording READ recording NOTIFY changed)
    Q_PROPERTY(bool canRecord READ canRecord NOTIFY changed)
    Q_PROPERTY(bool canSwitch READ canSwitch NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY elapsedChanged)
    Q_PROPERTY(QString timeText READ timeText NOTIFY elapsedChanged)
    Q_PROPERTY(bool closed READ closed NOTIFY closedChanged)

public:
    explicit RoundRecorderPageState(QObject *parent = nullptr);
    ~RoundRecorderPageState() override;

    // Tests hand in fake cameras and their clock before open().
    void setFacility(std::unique_ptr<media::CameraFacility> facility);
    void setClock(const Clock &clock) { _clock = &clock; }

    ComposerState *composer() const { return _composer; }
    void setComposer(ComposerState *composer);
    QObject *previewSink() const { return _sink; }
    void setPreviewSink(QObject *sink);
    QString error() const;
    bool ready() const;
    bool recording() const;
    bool canRecord() const { return ready() && error().isEmpty() && !closed(); }
    bool canSwitch() const;
    double progress() const;
    QString timeText() const;
    bool closed() const { return _closed; }
    notes::RoundRecorder *recorder() const { return _recorder.get(); }

    // The page appeared: find and open the camera.
    Q_INVOKABLE void open();
    // The main button: record, or while recording send.
    Q_INVOKABLE void recordOrSend();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void switchCamera();
    // Gone without its buttons.
    Q_INVOKABLE void leave();

Q_SIGNALS:
    void composerChanged();
    void previewSinkChanged();
    void changed();
    void elapsedChanged();
    void closedChanged();

private:
    const Clock &clock() const;
    QCoro::Task<void> sendWhenDone();

    std::unique_ptr<media::CameraFacility> _facility;
    const Clock *_clock = nullptr;
    std::unique_ptr<notes::RoundRecorder> _recorder;
    QPointer<ComposerState> _composer;
    QPointer<QObject> _sink;
    bool _closed = false;
};
