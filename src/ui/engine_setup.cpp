// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/engine_setup.h"

#include "ui/scene_graph.h"
#include "ui/theme/icon_provider.h"

#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>

void setUpEngine(QQmlEngine &engine)
{
    // The module's qmldir and views are compiled into the resources under :/Varnel/Ui, the
    // controls' style under :/Varnel/Style.
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.addImageProvider(QStringLiteral("icon"), new IconProvider);
    SceneGraph::choose();
    // Material's controls, with their shader-drawn shadows left out where the scene graph draws
    // no shaders. Once per process: a later engine (tests make several) would only be warned.
    if (QQuickStyle::name() != QStringLiteral("Varnel.Style")) {
        QQuickStyle::setStyle(QStringLiteral("Varnel.Style"));
        QQuickStyle::setFallbackStyle(QStringLiteral("Material"));
    }
    // The system's own glyphs, hinted as in every other program on the desktop, and drawn as
    // plain coverage: distance fields cost a software rasteriser more for every pixel of text.
    QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
}
