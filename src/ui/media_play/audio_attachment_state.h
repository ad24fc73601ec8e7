// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "ui/chat/attachment_files.h"
#include "ui/media_play/attachment_playback.h"

class MediaPlayer;

// The inline player of an audio file in a bubble. The player is made on the first tap, after the
// chat's files found (or fetched) the file, so a long chat holds players only for what was played.
class AudioAttachmentState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap attachment READ attachment WRITE setAttachment NOTIFY attachmentChanged)
    Q_PROPERTY(AttachmentFiles *files READ files WRITE setFiles NOTIFY filesChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(qint64 position READ position NOTIFY positionChanged)
    Q_PROPERTY(qint64 duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY sliderChanged)
    // 0..1: the drag while dragging, else position / duration.
    Q_PROPERTY(double sliderValue READ sliderValue NOTIFY sliderChanged)
    Q_PROPERTY(bool sliderEnabled READ sliderEnabled NOTIFY durationChanged)
    // The size before the first play, then "position / duration".
    Q_PROPERTY(QString metaText READ metaText NOTIFY metaTextChanged)

public:
    explicit AudioAttachmentState(QObject *parent = nullptr);
    ~AudioAttachmentState() override;

    QVariantMap attachment() const { return _attachment; }
    void setAttachment(const QVariantMap &attachment);
    AttachmentFiles *files() const { return _files; }
    void setFiles(AttachmentFiles *files);

    bool loading() const { return _loading; }
    bool playing() const;
    bool loaded() const { return _loaded; }
    qint64 position() const { return _position; }
    qint64 duration() const { return _duration; }
    bool dragging() const { return _drag.has_value(); }
    double sliderValue() const;
    bool sliderEnabled() const { return _duration > 0; }
    QString metaText() const;

    // Plays or pauses; the first tap finds the file and makes the player. Nothing while loading.
    Q_INVOKABLE void toggle();
    Q_INVOKABLE void dragTo(double value);
    // Ends a drag: seeks to where the slider stands.
    Q_INVOKABLE void endDrag();

Q_SIGNALS:
    void attachmentChanged();
    void filesChanged();
    void loadingChanged();
    void playingChanged();
    void loadedChanged();
    void positionChanged();
    void durationChanged();
    void sliderChanged();
    void metaTextChanged();
    // No player could be made: the file is not there or does not play. The host was told.
    void failed();

private:
    void connectPlayer(MediaPlayer *player);
    void onOpened();
    void fail();
    void setLoading(bool loading);
    void setPosition(qint64 position);
    void dropPlayer();

    QVariantMap _attachment;
    QPointer<AttachmentFiles> _files;
    AttachmentPlayback _playback;
    bool _loading = false;
    bool _loaded = false;
    qint64 _position = 0;
    qint64 _duration = 0;
    std::optional<double> _drag;
};
