// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/settings/avatar_editor_crop.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include <functional>

class UiHost;

// The avatar editor's state over one decoded picture: the crop (see AvatarCrop) driven by the
// view's input, and the save, which renders and writes on a worker. It answers once through
// finished(): the written file's path, or an empty string for a cancel.
class AvatarEditorState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the dialog host over a decoded picture")
    Q_PROPERTY(int imageWidth READ imageWidth CONSTANT)
    Q_PROPERTY(int imageHeight READ imageHeight CONSTANT)
    Q_PROPERTY(double side READ side NOTIFY cropChanged)
    Q_PROPERTY(double scale READ scale NOTIFY cropChanged)
    Q_PROPERTY(QPointF offset READ offset NOTIFY cropChanged)
    Q_PROPERTY(double sliderValue READ sliderValue NOTIFY cropChanged)
    Q_PROPERTY(bool sliderEnabled READ sliderEnabled NOTIFY cropChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)

public:
    // Renders the source square at n × n and writes it; the path, or a throw. Runs on a worker.
    using Writer = std::function<QString(const QImage &picture, QRectF source, int n)>;

    // host shows the snack of a failed save; null: the installed one.
    explicit AvatarEditorState(QImage picture, UiHost *host = nullptr, Writer writer = {}, QObject *parent = nullptr);

    const QImage &picture() const { return _picture; }
    const AvatarCrop &crop() const { return _crop; }
    int imageWidth() const { return _picture.width(); }
    int imageHeight() const { return _picture.height(); }
    double side() const { return _crop.side(); }
    double scale() const { return _crop.scale(); }
    QPointF offset() const { return _crop.offset(); }
    double sliderValue() const { return _crop.sliderValue(); }
    bool sliderEnabled() const { return _crop.sliderEnabled(); }
    bool saving() const { return _saving; }
    bool answered() const { return _answered; }

    // The free room of the crop area; the square follows it.
    Q_INVOKABLE void setAvailable(double width, double height);
    // Qt's angle delta: below 0 is scrolling down, which zooms out.
    Q_INVOKABLE void wheel(double x, double y, double angleDeltaY);
    Q_INVOKABLE void gestureStart(double x, double y);
    Q_INVOKABLE void gestureUpdate(double x, double y, double factor);
    Q_INVOKABLE void doubleTap();
    Q_INVOKABLE void setSlider(double value);
    // Starts one save; ignored while one runs and after the answer.
    Q_INVOKABLE void save();
    // Answers nothing; a save still running is dropped.
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void cropChanged();
    void savingChanged();
    void finished(const QString &path);

private:
    QCoro::Task<void> _save();
    void _changed(const AvatarCrop &before);
    void _setSaving(bool saving);

    QImage _picture;
    AvatarCrop _crop;
    UiHost *_host = nullptr;
    Writer _writer;
    bool _saving = false;
    bool _answered = false;
};
