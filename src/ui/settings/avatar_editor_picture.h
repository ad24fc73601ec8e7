// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/settings/avatar_editor_state.h"

#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The editor's one decoded picture, drawn at the state's offset and scale into the crop square.
// A gesture only moves and scales the drawing; nothing is decoded or resampled ahead of it.
class AvatarEditorPicture : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AvatarEditorState *editor READ editor WRITE setEditor NOTIFY editorChanged)

public:
    explicit AvatarEditorPicture(QQuickItem *parent = nullptr);

    AvatarEditorState *editor() const { return _editor; }
    void setEditor(AvatarEditorState *editor);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void editorChanged();

private:
    QPointer<AvatarEditorState> _editor;
    QMetaObject::Connection _repaint;
};
