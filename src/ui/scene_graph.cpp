// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/scene_graph.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace {

#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
// The OpenGL renderer's name; empty where there is no OpenGL at all, none where a context was
// made but could not be asked (its surface would not take it).
std::optional<QByteArray> openGlRenderer()
{
    QOpenGLContext context;
    if (!context.create())
        return QByteArray();
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return std::nullopt;
    const auto *name = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    std::optional<QByteArray> renderer;
    if (name)
        renderer = QByteArray(name);
    context.doneCurrent();
    return renderer;
}
#endif

bool anyQuickWindow()
{
    const auto windows = QGuiApplication::allWindows();
    return std::any_of(windows.begin(), windows.end(),
                       [](const QWindow *window) { return qobject_cast<const QQuickWindow *>(window); });
}

} // namespace

bool SceneGraph::isSoftwareRasteriser(QByteArrayView rendererName)
{
    // Mesa's, Google's and the ones Windows and macOS fall back to.
    static constexpr std::array<QByteArrayView, 8> rasterisers{
        "llvmpipe", "softpipe", "software rasterizer", "swr", "swiftshader",
        "microsoft basic render driver", "gdi generic", "apple software renderer"};
    const QByteArray name = rendererName.toByteArray().toLower();
    return std::any_of(rasterisers.begin(), rasterisers.end(),
                       [&](QByteArrayView known) { return name.contains(known); });
}

void SceneGraph::choose()
{
    static bool chosen = false;
    if (std::exchange(chosen, true) || anyQuickWindow())
        return;
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
        return;
    // Elsewhere Qt Quick draws through Direct3D or Metal, which OpenGL says nothing about.
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    // Without OpenGL, Qt Quick's default would show nothing at all.
    const std::optional<QByteArray> renderer = openGlRenderer();
    if (renderer && (renderer->isEmpty() || isSoftwareRasteriser(*renderer)))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
#endif
}

bool SceneGraph::drawsShaders()
{
    // Qt 6.4 reports the software choice by the backend's name, not by graphicsApi().
    const QString software = QStringLiteral("software");
    return QQuickWindow::sceneGraphBackend() != software && qEnvironmentVariable("QT_QUICK_BACKEND") != software
        && QQuickWindow::graphicsApi() != QSGRendererInterface::Software;
}
