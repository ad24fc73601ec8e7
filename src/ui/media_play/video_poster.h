// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The first frame of a local video on black, cropped to cover the item and cut to a corner
// radius, with the video's shape and length. Painted with QPainter, so it shows with the software scene graph.
class VideoPoster : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(Status status READ status NOTIFY posterChanged)
    // Width over height of the video; 0 while unknown.
    Q_PROPERTY(double aspectRatio READ aspectRatio NOTIFY posterChanged)
    Q_PROPERTY(qint64 duration READ duration NOTIFY posterChanged)

public:
    enum Status { Null, Loading, Ready, Error };
    Q_ENUM(Status)

    explicit VideoPoster(QQuickItem *parent = nullptr);

    QString path() const { return _path; }
    void setPath(const QString &path);
    double radius() const { return _radius; }
    void setRadius(double radius);
    Status status() const { return _status; }
    double aspectRatio() const { return _aspect; }
    qint64 duration() const { return _duration; }

    // The tile's shape: the video's when known and sensible, else 16:9, within 0.6..2.2.
    Q_INVOKABLE static double tileAspect(double videoAspect);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void pathChanged();
    void radiusChanged();
    void posterChanged();

private:
    void take();

    QString _path;
    double _radius = 0;
    Status _status = Null;
    QImage _frame;
    double _aspect = 0;
    qint64 _duration = 0;
};
