// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

#include "ui/chat/attachment_files.h"
#include "ui/media_play/attachment_playback.h"

class MediaPlayer;
class QVideoSink;

// The player of a round video note in a bubble. Notes below preloadLimit open as the bubble is
// built, so their first frame shows untapped; larger ones open on the first tap. A watchdog
// nudges playback that stopped moving.
class RoundVideoNoteState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QVariantMap attachment READ attachment WRITE setAttachment NOTIFY attachmentChanged)
    Q_PROPERTY(AttachmentFiles *files READ files WRITE setFiles NOTIFY filesChanged)
    // Where the picture goes (a QVideoSink).
    Q_PROPERTY(QObject *videoSink READ videoSink WRITE setVideoSink NOTIFY videoSinkChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY stateChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY stateChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY stateChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString timeText READ timeText NOTIFY progressChanged)

public:
    using PlayerFactory = AttachmentPlayback::PlayerFactory;

    // Strictly below this many bytes a note opens without a tap.
    static constexpr qint64 preloadLimit = 0xC00000;
    static constexpr int watchdogMs = 700;
    // A damaged file can leave the player opening it for ever; it counts as broken then.
    static constexpr int openingLimitMs = 8000;

    explicit RoundVideoNoteState(QObject *parent = nullptr);
    ~RoundVideoNoteState() override;

    QVariantMap attachment() const { return _attachment; }
    void setAttachment(const QVariantMap &attachment);
    AttachmentFiles *files() const { return _files; }
    void setFiles(AttachmentFiles *files);
    QObject *videoSink() const;
    void setVideoSink(QObject *sink);
    void setPlayerFactory(PlayerFactory factory) { _playback.setPlayerFactory(std::move(factory)); }

    bool loading() const { return _loading; }
    bool failed() const { return _failed; }
    bool ready() const { return _playback.isReady(); }
    bool playing() const;
    // The length is the player's duration once known, else the name's.
    qint64 length() const;
    double progress() const;
    QString timeText() const;

    void classBegin() override { }
    // Opens a small note at once, without playing.
    void componentComplete() override;

    // No player yet: opens and plays. Else pauses or plays (from the start after the end).
    Q_INVOKABLE void toggle();
    // One look of the watchdog; its timer calls this.
    void watchdogTick();
    bool watchdogRunning() const { return _watchdog.isActive(); }

Q_SIGNALS:
    void attachmentChanged();
    void filesChanged();
    void videoSinkChanged();
    void stateChanged();
    void progressChanged();

private:
    void load(bool play);
    void connectPlayer(MediaPlayer *player);
    void onOpened();
    void fail();
    void play();
    void setLoading(bool loading);

    QVariantMap _attachment;
    QPointer<AttachmentFiles> _files;
    QPointer<QVideoSink> _sink;
    AttachmentPlayback _playback;
    QTimer _watchdog;
    qint64 _total = 0;
    qint64 _lastPosition = 0;
    int _stalls = 0;
    bool _loading = false;
    bool _failed = false;
    bool _playWhenReady = false;
};
