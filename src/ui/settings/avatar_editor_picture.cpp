// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/settings/avatar_editor_picture.h"

#include "ui/settings/avatar_editor_state.h"

#include <QPainter>

// Draws the bound editor's picture on black at the crop's current offset and scale, and repaints
// on each cropChanged.
AvatarEditorPicture::AvatarEditorPicture(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    // Opaque painting obliges paint() to cover the whole item, which its black fill does before
    // any early return.
    setOpaquePainting(true);
}

void AvatarEditorPicture::setEditor(AvatarEditorState *editor)
{
    if (_editor == editor)
        return;
    // Otherwise the former editor would go on repainting this item.
    disconnect(_repaint);
    _editor = editor;
    if (_editor)
        _repaint = connect(_editor, &AvatarEditorState::cropChanged, this, [this] { update(); });
    Q_EMIT editorChanged();
    update();
}

void AvatarEditorPicture::paint(QPainter *painter)
{
    painter->fillRect(QRectF(0, 0, width(), height()), Qt::black);
    if (!_editor || _editor->picture().isNull() || !_editor->crop().laidOut())
        return;
    const AvatarCrop &crop = _editor->crop();
    // A 1000 × 500 picture at scale 0.4 covers 400 × 200 from the offset.
    const QRectF target(crop.offset(), QSizeF(crop.imageWidth() * crop.scale(), crop.imageHeight() * crop.scale()));
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, _editor->picture());
}
