// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chat/message_selection.h"

#include "i18n.h"
#include "repo/messenger_repository.h"
#include "ui/bridge/ui_host.h"
#include "ui/bridge/ui_services.h"
#include "ui/chat/chat_view_state.h"

#include <QClipboard>
#include <QGuiApplication>

// Holds the set of selected message ids for one chat and works the rest out from it on demand.
// Edits build a new set and hand it to _setIds, which alone stores it and signals the change.
// Count, text and copying read through selectedMessages(), which filters the chat's current
// window, so a window change is passed on as changed too. A mouse drag runs press, move, release:
// DragSelection keeps its state and gets the ids between two messages from range().
MessageSelection::MessageSelection(QObject *parent) : QObject(parent) { }

void MessageSelection::setChat(ChatViewState *chat)
{
    if (_chat == chat)
        return;
    // Without this, the previous chat's window changes would still be announced as changes of this
    // selection.
    if (_chat)
        disconnect(_chat, nullptr, this, nullptr);
    _chat = chat;
    // The count follows the window.
    if (_chat)
        connect(_chat, &ChatViewState::windowChanged, this, &MessageSelection::changed);
    Q_EMIT chatChanged();
    Q_EMIT changed();
}

bool MessageSelection::hasText() const
{
    const QList<Message> messages = selectedMessages();
    return std::any_of(messages.cbegin(), messages.cend(),
                       [](const Message &m) { return m.text && !m.text->isEmpty(); });
}

QList<Message> MessageSelection::selectedMessages() const
{
    QList<Message> selected;
    if (!_chat || _ids.isEmpty())
        return selected;
    // Walks the window, not the set, because a QSet has no order; the result follows the window's
    // order.
    for (const Message &message : _chat->window()) {
        if (_ids.contains(message.id))
            selected.append(message);
    }
    return selected;
}

QStringList MessageSelection::range(const QString &from, const QString &to) const
{
    if (!_chat)
        return {};
    const QList<Message> &window = _chat->window();
    // -1 means not found yet; from and to may be the same message, which gives a range of one.
    qsizetype a = -1, b = -1;
    for (qsizetype i = 0; i < window.size(); ++i) {
        if (window[i].id == from)
            a = i;
        if (window[i].id == to)
            b = i;
    }
    if (a < 0 || b < 0)
        return {};
    QStringList ids;
    // Dragging upwards works the same: from index 7 to index 4 gives 4, 5, 6, 7, in window order.
    for (qsizetype i = std::min(a, b); i <= std::max(a, b); ++i)
        ids.append(window[i].id);
    return ids;
}

void MessageSelection::toggle(const QString &messageId)
{
    QSet<QString> ids = _ids;
    // remove() returns false when the id was not in the set, and then it is added.
    if (!ids.remove(messageId))
        ids.insert(messageId);
    _setIds(std::move(ids));
}

void MessageSelection::select(const QString &messageId)
{
    QSet<QString> ids = _ids;
    ids.insert(messageId);
    _setIds(std::move(ids));
}

void MessageSelection::clear()
{
    _setIds({});
}

QString MessageSelection::copyText() const
{
    QStringList texts;
    for (const Message &message : selectedMessages()) {
        if (message.text && !message.text->isEmpty())
            texts.append(*message.text);
    }
    return texts.join(QStringLiteral("\n\n"));
}

void MessageSelection::copy()
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(copyText());
    // Must come after copyText(), which reads the selection.
    clear();
    if (UiHost *host = ui_services::host())
        host->showInfo(::tr(QStringLiteral("copied")));
}

void MessageSelection::press(QPointF position, const QString &messageId)
{
    _drag.press(position, messageId, _ids);
}

double MessageSelection::move(QPointF position, const QString &messageId, double pointerY, double height,
                              double offset, double maxExtent)
{
    const bool wasDragging = _drag.dragging();
    const auto range = [this](const QString &from, const QString &to) { return this->range(from, to); };
    std::optional<ListFrame> frame;
    // A list without height gives no frame, so the drag step gets no list geometry.
    if (height > 0)
        frame = ListFrame{pointerY, height, offset, maxExtent};
    DragSelection::Step step = _drag.move(position, messageId, range, frame);
    // Compares before and after, so the signal marks only a real start or end of dragging.
    if (wasDragging != _drag.dragging())
        Q_EMIT draggingChanged();
    if (step.selection)
        _setIds(std::move(*step.selection));
    return step.offset.value_or(-1);
}

void MessageSelection::release()
{
    const bool wasDragging = _drag.dragging();
    _drag.release();
    if (wasDragging)
        Q_EMIT draggingChanged();
}

void MessageSelection::_setIds(QSet<QString> ids)
{
    // An equal set is dropped here, so selecting a selected message or clearing an empty selection
    // signals nothing.
    if (ids == _ids)
        return;
    _ids = std::move(ids);
    Q_EMIT changed();
}
