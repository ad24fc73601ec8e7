// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/photo_viewer/tiled_picture.h"

#include <QFutureWatcher>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace {

// The tiles of one decode, made into textures a few per frame.
class LayerNode : public QSGNode
{
public:
    ~LayerNode() override { clear(); }

    // Makes up to `budget` more tiles of the picture and places all made ones over `drawn`;
    // whether tiles are still missing.
    bool show(QQuickWindow *window, const DecodedPicture &picture, quint64 serial, const QRectF &drawn,
              QSGTexture::Filtering filtering, int &budget)
    {
        // Another serial means these textures came from another decode, so all go and the tiles
        // are made again from the first.
        if (serial != _serial) {
            clear();
            _serial = serial;
        }
        // The child count doubles as the index of the next tile, so child i must stay tile i. Six
        // tiles with a budget of 2 a call leave 2, 4, then 6 children.
        while (childCount() < picture.tiles.size() && budget > 0) {
            const PictureTile &tile = picture.tiles[childCount()];
            QSGImageNode *node = window->createImageNode();
            node->setTexture(window->createTextureFromImage(tile.image));
            // The texture dies with its node, so clear() frees both.
            node->setOwnsTexture(true);
            // Leaves the border out of what is drawn; its pixels are there only for the filter to
            // sample.
            node->setSourceRect(QRectF(tile.offset, tile.area.size()));
            appendChildNode(node);
            --budget;
        }
        // An empty decode has no tiles to place, and the scales below would divide by zero.
        if (picture.size.isEmpty())
            return false;
        // From decoded pixels to item units. Worked out on every call, so a zoom moves the nodes
        // that exist and makes no new textures.
        const double kx = drawn.width() / picture.size.width();
        const double ky = drawn.height() / picture.size.height();
        int i = 0;
        for (QSGNode *child = firstChild(); child; child = child->nextSibling(), ++i) {
            auto *node = static_cast<QSGImageNode *>(child);
            const QRect area = picture.tiles[i].area;
            node->setFiltering(filtering);
            node->setRect(QRectF(drawn.x() + area.x() * kx, drawn.y() + area.y() * ky, area.width() * kx,
                                 area.height() * ky));
        }
        return childCount() < picture.tiles.size();
    }

    void clear()
    {
        while (QSGNode *child = firstChild()) {
            removeChildNode(child);
            delete child;
        }
    }

private:
    quint64 _serial = 0;
};

// The picture fitted to the view below, the sharper one above it only while it is zoomed in.
class PictureNode : public QSGNode
{
public:
    PictureNode() { appendChildNode(&fit); }
    ~PictureNode() override
    {
        // Members: the base class must not delete them.
        if (fit.parent())
            removeChildNode(&fit);
        if (detail.parent())
            removeChildNode(&detail);
    }

    // Hiding only detaches the layer: its textures stay, and zooming in again on the same decode
    // uploads nothing. Appended after fit, it is drawn above it.
    void showDetail(bool shown)
    {
        if (shown && !detail.parent())
            appendChildNode(&detail);
        else if (!shown && detail.parent())
            removeChildNode(&detail);
    }

    LayerNode fit;
    LayerNode detail;
};

} // namespace

TiledPicture::TiledPicture(QQuickItem *parent) : QQuickItem(parent)
{
    // Without this flag the scene graph would not call updatePaintNode().
    setFlag(ItemHasContents);
}

void TiledPicture::setPath(const QString &path)
{
    if (path == _path)
        return;
    _path = path;
    // From here on, the answer of a decode started for the earlier path fails the check in
    // decode() and is dropped.
    ++_generation;
    _fitPending = !path.isEmpty();
    _detailAsked = false;
    Q_EMIT pathChanged();
    // No decode will come to replace the old picture, so it is emptied here; the raised serials
    // make a layer drop its old textures when it is next shown.
    if (path.isEmpty()) {
        _fit = {};
        _detail = {};
        ++_fitSerial;
        ++_detailSerial;
        Q_EMIT pictureChanged();
        setStatus(Null);
        update();
        return;
    }
    setStatus(Loading);
    refresh();
}

void TiledPicture::setMaxSide(int side)
{
    if (side == _maxSide)
        return;
    _maxSide = side;
    Q_EMIT maxSideChanged();
    refresh();
}

// The item's size in device pixels, each side capped at maxSide: 800 units at a ratio of 1.5 ask
// for 1200 pixels.
QSize TiledPicture::shownPixels() const
{
    const double ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    return QSize(std::min(_maxSide, int(std::ceil(width() * ratio))), std::min(_maxSide, int(std::ceil(height() * ratio))));
}

// In item units: a 4000 × 3000 picture in an 800 × 800 item is drawn 800 × 600, starting at y =
// 100. Empty while there is no picture or the item has no area.
QRectF TiledPicture::drawnRect() const
{
    if (_fit.natural.isEmpty() || width() <= 0 || height() <= 0)
        return {};
    const QSizeF drawn = QSizeF(_fit.natural).scaled(size(), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), drawn);
}

bool TiledPicture::fitIsMagnified() const
{
    const double ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // The width alone will do, as the proportions are kept. The 5 % of slack spares a second
    // decode for a slight growth: a fit 1200 pixels wide counts as magnified only above 1260
    // device pixels.
    return !_fit.size.isEmpty() && drawnRect().width() * ratio > _fit.size.width() * 1.05;
}

void TiledPicture::refresh()
{
    if (_fitPending) {
        // At the polish before the next frame the layout has settled: no decode at a passing size.
        polish();
    } else if (!_detailAsked && fitIsMagnified() && _fit.size != fittedSize(_fit.natural, {_maxSide, _maxSide})) {
        // Set before the decode starts, so that the many size changes of one zoom ask only once
        // for a path. A fit already as large as maxSide or the picture itself allows never gets
        // here.
        _detailAsked = true;
        decode(QSize(_maxSide, _maxSide), true);
    }
    update();
}

void TiledPicture::updatePolish()
{
    // An item without an area leaves the request pending; the geometry change that gives it one
    // asks for another polish.
    if (_fitPending && width() > 0 && height() > 0) {
        _fitPending = false;
        decode(shownPixels(), false);
    }
}

void TiledPicture::decode(QSize bound, bool detail)
{
    const quint64 generation = _generation;
    auto *watcher = new QFutureWatcher<DecodedPicture>(this);
    connect(watcher, &QFutureWatcher<DecodedPicture>::finished, this, [this, watcher, generation, detail] {
        watcher->deleteLater();
        if (generation == _generation)
            decoded(watcher->result(), detail);
    });
    // Started only after finished is connected, so a quick decode is not missed. The path goes to
    // the worker as a copy, and the answer is handled on the item's thread.
    watcher->setFuture(QtConcurrent::run(&decodePicture, _path, bound, int(tileSide)));
}

void TiledPicture::decoded(DecodedPicture picture, bool detail)
{
    if (detail) {
        if (picture.size.isEmpty())
            return; // the fitted picture stays
        _detail = std::move(picture);
        ++_detailSerial;
    } else {
        // An unreadable file replaces the old picture too, so an error never shows the picture of
        // the path before.
        const bool ok = !picture.size.isEmpty();
        _fit = std::move(picture);
        // The sharper picture may still be the earlier path's, and would be drawn over the new
        // fit.
        _detail = {};
        ++_fitSerial;
        ++_detailSerial;
        setStatus(ok ? Ready : Error);
    }
    Q_EMIT pictureChanged();
    update();
    // A view zoomed in while the first decode ran wants the sharper one at once.
    refresh();
}

void TiledPicture::setStatus(Status status)
{
    if (status == _status)
        return;
    _status = status;
    Q_EMIT statusChanged();
}

// May run on the render thread, but with the item's thread blocked, which is why the members can
// be read here.
QSGNode *TiledPicture::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    auto *root = static_cast<PictureNode *>(oldNode);
    if (!root)
        root = new PictureNode;
    const QRectF drawn = drawnRect();
    const QSGTexture::Filtering filtering = smooth() ? QSGTexture::Linear : QSGTexture::Nearest;
    // One budget for both layers: the fit takes its tiles first and the sharper picture gets what
    // is left, so it fills in over a complete fit.
    int budget = tilesPerFrame;
    bool missing = root->fit.show(window(), _fit, _fitSerial, drawn, filtering, budget);
    const bool detail = fitIsMagnified() && !_detail.size.isEmpty();
    root->showDetail(detail);
    if (detail)
        missing = root->detail.show(window(), _detail, _detailSerial, drawn, filtering, budget) || missing;
    // The rest in the next frames; update() belongs to the item's own thread.
    if (missing)
        QMetaObject::invokeMethod(this, &QQuickItem::update, Qt::QueuedConnection);
    return root;
}

void TiledPicture::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (!_path.isEmpty())
        refresh();
}

void TiledPicture::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // A new pixel ratio changes how many device pixels the same item covers, so the fit can become
    // too coarse without any resize. The window is null when the item leaves its scene.
    if ((change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange) && !_path.isEmpty() && window())
        refresh();
}
