// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "visual_tree.h"

#include "ui/engine_setup.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QVariantMap>
#include <QtDebug>

#include <memory>

// One QML view of the module in a window of its own, made from a snippet whose root is the
// window; its items are found by object name through the visual tree.
struct QmlWindow
{
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;

    bool show(const QByteArray &qml, const QVariantMap &properties)
    {
        engine = std::make_unique<QQmlEngine>();
        setUpEngine(*engine);
        QQmlComponent component(engine.get());
        component.setData(qml, QUrl(QStringLiteral("qrc:/test/ViewTest.qml")));
        std::unique_ptr<QObject> root(component.createWithInitialProperties(properties));
        if (!root) {
            qWarning().noquote() << component.errorString();
            return false;
        }
        window.reset(qobject_cast<QQuickWindow *>(root.release()));
        return window != nullptr;
    }
    QQuickItem *item(const QString &name) const
    {
        // Popups and dialogs stand under the overlay, which is a child of the content item.
        return window ? findInVisualTree(window->contentItem(), name) : nullptr;
    }
};
