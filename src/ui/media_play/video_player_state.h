// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantMap>
#include <QVideoSink>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

#include "ui/chat/attachment_files.h"

class MediaPlayer;
class ViewTimer;
class ViewTimerFactory;

// The full-screen video page: plays at once, fades its controls 3 s after the last interaction
// while the video plays, and answers the keys. The file is `path`, or the attachment that the
// chat's files fetch first.
class VideoPlayerState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(QVariantMap attachment READ attachment WRITE setAttachment NOTIFY attachmentChanged)
    Q_PROPERTY(AttachmentFiles *files READ files WRITE setFiles NOTIFY filesChanged)
    // The file that plays, once found: what a save copies.
    Q_PROPERTY(QString openedPath READ openedPath NOTIFY openedPathChanged)
    Q_PROPERTY(QVideoSink *videoSink READ videoSink WRITE setVideoSink NOTIFY videoSinkChanged)
    Q_PROPERTY(bool error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool initialised READ initialised NOTIFY initialisedChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(qint64 position READ position NOTIFY positionChanged)
    Q_PROPERTY(qint64 duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(QString positionText READ positionText NOTIFY positionChanged)
    Q_PROPERTY(QString durationText READ durationText NOTIFY durationChanged)
    Q_PROPERTY(double sliderValue READ sliderValue NOTIFY positionChanged)
    Q_PROPERTY(bool sliderEnabled READ sliderEnabled NOTIFY durationChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY positionChanged)
    Q_PROPERTY(bool controlsShown READ controlsShown NOTIFY controlsShownChanged)
    Q_PROPERTY(double volume READ volume NOTIFY volumeChanged)

public:
    static constexpr int hideAfterMs = 3000;
    static constexpr int seekStepSeconds = 5;

    explicit VideoPlayerState(QObject *parent = nullptr);
    ~VideoPlayerState() override;

    // Tests move the hide timer's time; set before the file opens.
    void setTimers(ViewTimerFactory &timers);

    QString path() const { return _path; }
    void setPath(const QString &path);
    QVariantMap attachment() const { return _attachment; }
    void setAttachment(const QVariantMap &attachment);
    AttachmentFiles *files() const { return _files; }
    void setFiles(AttachmentFiles *files);
    QString openedPath() const { return _openedPath; }
    QVideoSink *videoSink() const { return _sink; }
    void setVideoSink(QVideoSink *sink);

    bool error() const { return _error; }
    bool initialised() const { return _initialised; }
    bool playing() const;
    qint64 position() const;
    qint64 duration() const;
    QString positionText() const;
    QString durationText() const;
    double sliderValue() const;
    bool sliderEnabled() const { return duration() > 0; }
    bool dragging() const { return _drag.has_value(); }
    bool controlsShown() const { return _controlsShown; }
    double volume() const;

    // Opens the file now (QML opens it once its properties are set).
    void open();

    Q_INVOKABLE void toggle();
    Q_INVOKABLE void seekBy(int seconds);
    Q_INVOKABLE void showControls();
    // A tap on the picture: with the controls hidden it only shows them.
    Q_INVOKABLE void tap();
    Q_INVOKABLE void toggleVolume();
    Q_INVOKABLE void dragTo(double value);
    Q_INVOKABLE void endDrag();
    // The page closes: stops, lets go of the focus and the file.
    Q_INVOKABLE void close();

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void pathChanged();
    void attachmentChanged();
    void filesChanged();
    void openedPathChanged();
    void videoSinkChanged();
    void errorChanged();
    void initialisedChanged();
    void playingChanged();
    void positionChanged();
    void durationChanged();
    void controlsShownChanged();
    void volumeChanged();

private:
    void startPlayer(const QString &path);
    void onPlayerStatus();
    void play();
    void scheduleHide();
    void setError();
    void setControlsShown(bool shown);

    QString _path;
    QString _openedPath;
    QVariantMap _attachment;
    QPointer<AttachmentFiles> _files;
    QPointer<QVideoSink> _sink;
    ViewTimerFactory *_timers;
    std::unique_ptr<ViewTimer> _hideTimer;
    std::unique_ptr<MediaPlayer> _player;
    QMetaObject::Connection _waitForFile;
    bool _opened = false;
    bool _closed = false;
    bool _error = false;
    bool _initialised = false;
    bool _controlsShown = true;
    bool _atEnd = false;
    std::optional<double> _drag;
};
