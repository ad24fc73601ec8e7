// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <vector>

#include "ui/chat/attachment_files.h"
#include "ui/media_play/attachment_playback.h"

class MediaPlayer;

// The player of a voice note in a bubble: play button, waveform and time. The waveform and the
// duration come from the note's name, never from the player. The player is made on first use;
// taps while it loads wait for that one load instead of making another player.
class VoiceAttachmentState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QVariantMap attachment READ attachment WRITE setAttachment NOTIFY attachmentChanged)
    Q_PROPERTY(AttachmentFiles *files READ files WRITE setFiles NOTIFY filesChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(qint64 position READ position NOTIFY positionChanged)
    Q_PROPERTY(qint64 duration READ duration NOTIFY attachmentChanged)
    Q_PROPERTY(QList<double> levels READ levels NOTIFY attachmentChanged)
    Q_PROPERTY(double progress READ progress NOTIFY positionChanged)
    Q_PROPERTY(QString timeText READ timeText NOTIFY timeTextChanged)

public:
    using PlayerFactory = AttachmentPlayback::PlayerFactory;

    // Without a wave in the name: this many bars of this height.
    static constexpr int flatBars = 48;
    static constexpr double flatLevel = 0.15;
    // A damaged file can leave the player opening it for ever; it counts as broken then.
    static constexpr int openingLimitMs = 8000;

    explicit VoiceAttachmentState(QObject *parent = nullptr);
    ~VoiceAttachmentState() override;

    QVariantMap attachment() const { return _attachment; }
    void setAttachment(const QVariantMap &attachment);
    AttachmentFiles *files() const { return _files; }
    void setFiles(AttachmentFiles *files);
    // Tests play through their own players.
    void setPlayerFactory(PlayerFactory factory) { _playback.setPlayerFactory(std::move(factory)); }

    bool loading() const { return _loading; }
    bool playing() const;
    qint64 position() const { return _position; }
    qint64 duration() const { return _duration; }
    QList<double> levels() const { return _levels; }
    double progress() const;
    QString timeText() const;
    bool hasPlayer() const { return _playback.isReady(); }

    // Plays or pauses; the first tap finds the file and opens it.
    // A view's state tells what its name carries once the view is built: a change signalled
    // while the engine still creates the bubble's items made it finalise freed objects.
    void classBegin() override { _building = true; }
    void componentComplete() override;

    Q_INVOKABLE void toggle();
    // Seeks to this share (0..1) of the name's duration and plays when paused.
    Q_INVOKABLE void seekTo(double fraction);

Q_SIGNALS:
    void attachmentChanged();
    void filesChanged();
    void loadingChanged();
    void playingChanged();
    void positionChanged();
    void timeTextChanged();

private:
    // Runs `then` once the player is ready; nothing when it cannot be had.
    void withPlayer(std::function<void()> then);
    void connectPlayer(MediaPlayer *player);
    void onOpened();
    void giveUp();
    void playOrPause();
    void setLoading(bool loading);
    void setPosition(qint64 position);

    bool _building = false;
    QVariantMap _attachment;
    QPointer<AttachmentFiles> _files;
    AttachmentPlayback _playback;
    std::vector<std::function<void()>> _waiting;
    bool _loading = false;
    qint64 _position = 0;
    qint64 _duration = 0;
    QList<double> _levels;
};
