// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"
#include "ui/chat/drag_selection.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class ChatViewState;

// The messages selected in one open chat. Ids stay selected when their messages leave the loaded
// window, but the count and every action see only the selected messages of the window. Selecting
// is on while any id is selected.
class MessageSelection : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("ui/chat/chat_view_state.h")
    Q_PROPERTY(ChatViewState *chat READ chat WRITE setChat NOTIFY chatChanged)
    Q_PROPERTY(bool selecting READ selecting NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(QStringList selectedIds READ selectedIds NOTIFY changed)
    Q_PROPERTY(bool hasText READ hasText NOTIFY changed)
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)

public:
    explicit MessageSelection(QObject *parent = nullptr);

    ChatViewState *chat() const { return _chat; }
    void setChat(ChatViewState *chat);

    bool selecting() const { return !_ids.isEmpty(); }
    int count() const { return int(selectedMessages().size()); }
    QStringList selectedIds() const { return QStringList(_ids.cbegin(), _ids.cend()); }
    bool hasText() const;
    bool dragging() const { return _drag.dragging(); }
    const QSet<QString> &ids() const { return _ids; }

    // The selected messages of the loaded window, oldest first.
    QList<Message> selectedMessages() const;
    // The window's ids from one message to the other, both included; empty when either is not
    // in the window.
    QStringList range(const QString &from, const QString &to) const;

    Q_INVOKABLE void toggle(const QString &messageId);
    Q_INVOKABLE void select(const QString &messageId);
    Q_INVOKABLE void clear();
    Q_INVOKABLE bool contains(const QString &messageId) const { return _ids.contains(messageId); }

    // The selected texts, oldest first, an empty line between them.
    Q_INVOKABLE QString copyText() const;
    // Onto the clipboard; then the selection ends.
    Q_INVOKABLE void copy();

    // A primary-button mouse press; messageId is "" when the press is not on a message.
    Q_INVOKABLE void press(QPointF position, const QString &messageId);
    // A move with the button held: the message under the pointer ("" for none) and where the
    // list stands. Gives the list's new offset, or -1 when it stays.
    Q_INVOKABLE double move(QPointF position, const QString &messageId, double pointerY, double height,
                            double offset, double maxExtent);
    // Release or cancel: the selection stays.
    Q_INVOKABLE void release();

Q_SIGNALS:
    void chatChanged();
    void changed();
    void draggingChanged();

private:
    void _setIds(QSet<QString> ids);

    QPointer<ChatViewState> _chat;
    QSet<QString> _ids;
    DragSelection _drag;
};
