// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// Which scene graph draws the windows. Where OpenGL is only a rasteriser on the processor, Qt
// Quick's own software scene graph draws the same views in about half the time, so the choice
// is made once, before the first window. That scene graph draws no shaders: the views ask here
// and paint in their place (the style's controls, video).
class SceneGraph : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool drawsShaders READ drawsShaders CONSTANT)

public:
    using QObject::QObject;

    // Asks OpenGL what draws it and picks the software scene graph for a rasteriser on the
    // processor or for no OpenGL at all. Leaves an explicit choice in the environment alone, and
    // every process after its first window (the scene graph is chosen for the whole process).
    static void choose();
    // Whether an OpenGL renderer's name is one of the known rasterisers on the processor.
    static bool isSoftwareRasteriser(QByteArrayView rendererName);
    static bool drawsShaders();
};
