// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QVideoSink>
#include <QtQml/qqmlregistration.h>

namespace webrtc {
class VideoRenderer;
}

// Hands a call's video renderer the sink of a VideoOutput, and takes it back when either goes.
class CallVideoFeed : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *renderer READ renderer WRITE setRenderer NOTIFY rendererChanged)
    Q_PROPERTY(QVideoSink *videoSink READ videoSink WRITE setVideoSink NOTIFY videoSinkChanged)

public:
    explicit CallVideoFeed(QObject *parent = nullptr) : QObject(parent) { }
    ~CallVideoFeed() override;

    QObject *renderer() const;
    void setRenderer(QObject *renderer);
    QVideoSink *videoSink() const { return _sink; }
    void setVideoSink(QVideoSink *sink);

Q_SIGNALS:
    void rendererChanged();
    void videoSinkChanged();

private:
    void _release();
    void _connect();

    QPointer<webrtc::VideoRenderer> _renderer;
    QPointer<QVideoSink> _sink;
};
