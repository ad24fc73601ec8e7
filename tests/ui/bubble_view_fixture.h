// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"
#include "ui/chat/message_values.h"
#include "ui/engine_setup.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QTest>

#include <memory>

// Message rows in a real QML engine and window: a bubble built from records as the chat view
// builds it, with the chat's AttachmentFiles and LinkPreviews beside it. Warnings of the QML
// engine are collected, so a test can demand none.
class BubbleViewFixture
{
public:
    explicit BubbleViewFixture(int width = 600)
    {
        setUpEngine(_engine);
        QObject::connect(&_engine, &QQmlEngine::warnings, [this](const QList<QQmlError> &errors) {
            for (const QQmlError &e : errors)
                warnings.append(e.toString());
        });
        QQmlComponent component(&_engine);
        component.setData(bench, QUrl(QStringLiteral("qrc:/test/BubbleBench.qml")));
        _root.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!_root) {
            warnings.append(component.errorString());
            return;
        }
        _root->setWidth(width);
        _window.resize(width, 900);
        _root->setParentItem(_window.contentItem());
        _window.show();
    }
    ~BubbleViewFixture() { _root.reset(); }

    QQuickWindow &window() { return _window; }
    QQmlEngine &engine() { return _engine; }
    QQuickItem *root() { return _root.get(); }
    QQuickItem *bubble() { return root() ? root()->property("bubble").value<QQuickItem *>() : nullptr; }
    QObject *files() { return root() ? root()->property("files").value<QObject *>() : nullptr; }
    QObject *previews() { return root() ? root()->property("previews").value<QObject *>() : nullptr; }

    // Fields of the row; message and sender as maps, everything else as given.
    void show(const Message &message, const QVariantMap &fields = {})
    {
        QQuickItem *row = bubble();
        for (auto it = fields.cbegin(); it != fields.cend(); ++it)
            row->setProperty(it.key().toUtf8().constData(), it.value());
        row->setProperty("message", message_values::fromMessage(message));
    }
    template<typename T = QQuickItem>
    T *find(const QString &objectName)
    {
        return root()->findChild<T *>(objectName);
    }
    QList<QQuickItem *> findAll(const QString &objectName)
    {
        QList<QQuickItem *> shown;
        for (QQuickItem *item : root()->findChildren<QQuickItem *>(objectName))
            if (item->isVisible())
                shown.append(item);
        return shown;
    }
    // The item is visible on screen (itself and all its parents).
    static bool shown(const QQuickItem *item) { return item && item->isVisible() && item->height() > 0; }

    QStringList warnings;

private:
    // One row on the wallpaper colour with the chat's file and preview helpers.
    static constexpr const char *bench = R"(
import QtQuick
import Varnel.Ui
Rectangle {
    id: bench
    property alias bubble: row
    property alias files: chatFiles
    property alias previews: chatPreviews
    color: Theme.chat.wallpaper[0]
    width: 600
    height: row.height + 20
    AttachmentFiles { id: chatFiles }
    LinkPreviews { id: chatPreviews }
    MessageBubble {
        id: row
        objectName: "bubble"
        y: 10
        width: bench.width
        files: chatFiles
        previews: chatPreviews
        maxBubbleWidth: BubbleFrame.maxWidth(bench.width)
    }
}
)";

    QQmlEngine _engine;
    QQuickWindow _window;
    std::unique_ptr<QQuickItem> _root;
};

// A text message with the fields most tests set.
inline Message textMessage(const QString &id, const QString &text, const QString &sender = QStringLiteral("u2"))
{
    return Message{.id = id, .chatId = QStringLiteral("c1"), .seq = 1, .senderId = sender, .text = text,
                   .createdAt = QDateTime(QDate(2026, 3, 5), QTime(14, 5))};
}
