// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/engine_setup.h"

#include "ui/theme/icon_provider.h"

#include <QQmlEngine>
#include <QQuickWindow>

void setUpEngine(QQmlEngine &engine)
{
    // The module's qmldir and views are compiled into the resources under :/Varnel/Ui.
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.addImageProvider(QStringLiteral("icon"), new IconProvider);
    // The system's own glyphs, hinted as in every other program on the desktop, and drawn as
    // plain coverage: distance fields cost a software rasteriser more for every pixel of text.
    QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
}
