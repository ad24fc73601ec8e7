// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QSize>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "ui/chat/link_previews.h"

// A picture in a bubble, cropped to cover the item and cut to per-corner radii. The source is
// a local file (decoded on a worker, at most maxDecodeWidth pixels wide) or the picture of a
// link preview. Painted with QPainter so it shows with the software scene graph too.
class BubblePicture : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY sourceChanged)
    Q_PROPERTY(LinkPreviews *previews READ previews WRITE setPreviews NOTIFY sourceChanged)
    Q_PROPERTY(QString previewUrl READ previewUrl WRITE setPreviewUrl NOTIFY sourceChanged)
    Q_PROPERTY(double topLeft MEMBER _topLeft WRITE setTopLeft NOTIFY cornersChanged)
    Q_PROPERTY(double topRight MEMBER _topRight WRITE setTopRight NOTIFY cornersChanged)
    Q_PROPERTY(double bottomRight MEMBER _bottomRight WRITE setBottomRight NOTIFY cornersChanged)
    Q_PROPERTY(double bottomLeft MEMBER _bottomLeft WRITE setBottomLeft NOTIFY cornersChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    // The decoded picture's size in pixels; empty until it is ready.
    Q_PROPERTY(QSize pictureSize READ pictureSize NOTIFY statusChanged)

public:
    enum Status { Null, Loading, Ready, Error };
    Q_ENUM(Status)

    static constexpr int maxDecodeWidth = 720;

    explicit BubblePicture(QQuickItem *parent = nullptr);

    QString path() const { return _path; }
    void setPath(const QString &path);
    LinkPreviews *previews() const { return _previews; }
    void setPreviews(LinkPreviews *previews);
    QString previewUrl() const { return _previewUrl; }
    void setPreviewUrl(const QString &url);
    void setTopLeft(double r) { setCorner(_topLeft, r); }
    void setTopRight(double r) { setCorner(_topRight, r); }
    void setBottomRight(double r) { setCorner(_bottomRight, r); }
    void setBottomLeft(double r) { setCorner(_bottomLeft, r); }
    Status status() const { return _status; }
    QSize pictureSize() const { return _picture.size(); }
    QImage picture() const { return _picture; }

    void paint(QPainter *painter) override;

    // The file's picture no wider than maxWidth, turned upright; null when it does not decode.
    static QImage decode(const QString &path, int maxWidth);

Q_SIGNALS:
    void sourceChanged();
    void cornersChanged();
    void statusChanged();

private:
    void setCorner(double &corner, double r);
    void reload();
    void finish(QImage picture);

    QString _path;
    QPointer<LinkPreviews> _previews;
    QString _previewUrl;
    double _topLeft = 0, _topRight = 0, _bottomRight = 0, _bottomLeft = 0;
    Status _status = Null;
    QImage _picture;
    quint64 _generation = 0;
};
