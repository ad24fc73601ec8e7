// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/chat/chat_view_state.h"
#include "ui/engine_setup.h"
#include "visual_tree.h"

#include <QObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

#include <memory>

// The chat view of one chat in a 480 × 800 window of its own, as a page.
struct ChatViewWindow
{
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> view;

    ChatViewState *state() const { return view->property("viewState").value<ChatViewState *>(); }

    // What QML reports goes into `warnings` for as long as `context` lives; view is null when
    // the view could not be made.
    static ChatViewWindow show(const QString &chatId, QStringList &warnings, QObject *context)
    {
        ChatViewWindow shown;
        shown.engine = std::make_unique<QQmlEngine>();
        setUpEngine(*shown.engine);
        QObject::connect(shown.engine.get(), &QQmlEngine::warnings, context, [&warnings](const QList<QQmlError> &errors) {
            for (const QQmlError &e : errors)
                warnings << e.toString();
        });
        QQmlComponent component(shown.engine.get());
        component.setData("import Varnel.Ui\nChatView {}", QUrl(QStringLiteral("qrc:/test/ChatViewTest.qml")));
        shown.view.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(
            {{QStringLiteral("chatId"), chatId}, {QStringLiteral("standalone"), true}})));
        if (!shown.view) {
            warnings << component.errorString();
            return shown;
        }
        shown.window = std::make_unique<QQuickWindow>();
        shown.window->resize(480, 800);
        shown.view->setParentItem(shown.window->contentItem());
        shown.view->setSize(QSizeF(480, 800));
        shown.window->show();
        return shown;
    }
};
