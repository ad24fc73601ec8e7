// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chat/message_actions.h"

#include "i18n.h"
#include "repo/messenger_repository.h"
#include "ui/bridge/ui_host.h"
#include "ui/bridge/ui_services.h"
#include "ui/bridge/ui_task.h"
#include "ui/chat/chat_view_state.h"
#include "ui/chat/delete_plan.h"
#include "ui/chat/forward_targets.h"
#include "ui/chat/message_menu_actions.h"
#include "ui/chat/message_selection.h"
#include "ui/chat/message_values.h"
#include "ui/files/save_as.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>

namespace {

void showInfo(const QString &text)
{
    if (UiHost *host = ui_services::host())
        host->showInfo(text);
}

// The window's messages with these ids, oldest first.
QList<Message> inWindow(const QList<Message> &window, const QStringList &ids)
{
    QList<Message> found;
    for (const Message &message : window) {
        if (ids.contains(message.id))
            found.append(message);
    }
    return found;
}

} // namespace

MessageActions::MessageActions(QObject *parent) : QObject(parent)
{
    // The opener reports through this signal rather than a return value, so opening an attachment
    // continues in _onOpened.
    connect(&_opener, &AttachmentOpenerBridge::finished, this, &MessageActions::_onOpened);
}

void MessageActions::setChat(ChatViewState *chat)
{
    if (_chat == chat)
        return;
    _chat = chat;
    _paths.setRepository(chat ? chat->repository() : nullptr);
    if (_chat) {
        // The chat's repository may change when it starts, so it is read again then. The lambda
        // reads _chat, not the argument, and so uses the chat set at that time.
        connect(_chat, &ChatViewState::startedChanged, this,
                [this] { _paths.setRepository(_chat ? _chat->repository() : nullptr); });
    }
    Q_EMIT chatChanged();
}

MessageSelection *MessageActions::selection() const
{
    return _selection;
}

void MessageActions::setSelection(MessageSelection *selection)
{
    if (_selection == selection)
        return;
    _selection = selection;
    Q_EMIT selectionChanged();
}

QStringList MessageActions::quickReactions() const
{
    return ::quickReactions();
}

std::optional<Message> MessageActions::_message(const QString &messageId) const
{
    return _chat ? _chat->inWindow(messageId) : std::nullopt;
}

QString MessageActions::_meId() const
{
    return _chat ? _chat->meId() : QString();
}

QVariantList MessageActions::menuFor(const QString &messageId) const
{
    const std::optional<Message> message = _message(messageId);
    if (!message)
        return {};
    return menuActionMaps(menuActions(*message, _meId()));
}

void MessageActions::openMenu(const QString &messageId, QPointF globalPosition, bool longPress)
{
    const QVariantList actions = menuFor(messageId);
    // A message outside the window, or one without actions, opens no menu.
    if (!actions.isEmpty())
        Q_EMIT menuRequested(messageId, actions, globalPosition, longPress);
}

// Common way in for the actions that run as coroutines: runUiTask gets the task and a callback
// that emits finished with the action's name. The callback holds a QPointer because this object
// may be destroyed before it is called.
void MessageActions::_run(QCoro::Task<void> task, const QString &action)
{
    QPointer<MessageActions> self(this);
    runUiTask(std::move(task), this, [self, action] {
        if (self)
            Q_EMIT self->finished(action);
    });
}

void MessageActions::trigger(const QString &messageId, const QString &value)
{
    const std::optional<Message> message = _message(messageId);
    if (!message || message->deleted || value.isEmpty())
        return;
    // The message is handed over as a copy, so the action keeps its data if the window changes
    // while it waits.
    _run(_trigger(*message, value), value);
}

void MessageActions::react(const QString &messageId, const QString &emoji)
{
    // The emoji is wrapped into an action value here and unwrapped by reactionOf in _trigger, so
    // reactions pass the same checks as menu entries.
    trigger(messageId, reactionValue(emoji));
}

// Maps an action value to its work. Reply and edit only emit signals for the view, delete only
// asks for the dialog, and the repository calls are awaited so that their exceptions leave through
// the task. A value that matches no branch does nothing.
QCoro::Task<void> MessageActions::_trigger(Message message, QString value)
{
    QPointer<MessengerRepository> repo = _chat ? _chat->repository() : nullptr;
    if (!repo)
        co_return;
    const QString emoji = reactionOf(value);
    if (!emoji.isEmpty()) {
        co_await repo->toggleReaction(message.id, emoji);
    } else if (value == u"reply") {
        Q_EMIT replyRequested(message.id);
    } else if (value == u"copy") {
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setText(message.text.value_or(QString()));
        showInfo(::tr(QStringLiteral("copied")));
    } else if (value == u"edit") {
        Q_EMIT editRequested(message.id);
    } else if (value == u"forward") {
        const QStringList ids{message.id};
        co_await _pickForward(ids, false);
    } else if (value == u"pin" || value == u"unpin") {
        // One branch serves both values: "pin" passes true and "unpin" passes false.
        co_await repo->setPinned(message.id, value == u"pin");
    } else if (value == u"retry") {
        co_await repo->retry(message.id);
    } else if (value == u"save") {
        co_await _saveAll(message);
    } else if (value == u"select") {
        if (_selection)
            _selection->select(message.id);
    } else if (value == u"delete") {
        confirmDelete({message.id});
    }
}

void MessageActions::forwardSelected()
{
    if (!_selection)
        return;
    QStringList ids;
    for (const Message &message : _selection->selectedMessages()) {
        // Messages that could not be decrypted are left out: of three selected with one such, two
        // ids go on. If none remain, no picker opens.
        if (!message.decryptFailed)
            ids.append(message.id);
    }
    if (ids.isEmpty())
        return;
    _run(_pickForward(ids, true), QStringLiteral("forward"));
}

// First half of forwarding: it loads the chats and asks the view for a picker. The user's choice
// comes back through forwardTo, with the same ids and fromSelection.
QCoro::Task<void> MessageActions::_pickForward(QStringList messageIds, bool fromSelection)
{
    QPointer<MessageActions> self(this);
    QPointer<MessengerRepository> repo = _chat ? _chat->repository() : nullptr;
    if (!repo)
        co_return;
    QList<Chat> chats;
    if (fromSelection) {
        // Without the chats there is nothing to offer, and nothing to say about it.
        try {
            chats = co_await repo->listChats(false);
        } catch (...) {
            co_return;
        }
    } else {
        // From the menu a failure is not caught here, so it leaves through the task given to _run.
        chats = co_await repo->listChats(false);
    }
    if (!self)
        co_return;
    Q_EMIT forwardPickerRequested(messageIds, forwardTargets(chats, _meId()), fromSelection);
}

void MessageActions::forwardTo(const QStringList &messageIds, const QString &chatId, bool fromSelection)
{
    if (messageIds.isEmpty() || chatId.isEmpty())
        return;
    _run(_forwardTo(messageIds, chatId, fromSelection), QStringLiteral("forwardTo"));
}

QCoro::Task<void> MessageActions::_forwardTo(QStringList messageIds, QString chatId, bool fromSelection)
{
    QPointer<MessageActions> self(this);
    QPointer<MessengerRepository> repo = _chat ? _chat->repository() : nullptr;
    for (const QString &id : messageIds) {
        // Tested before each message, because either object may go away during the previous wait.
        if (!self || !repo)
            co_return;
        // Awaited one at a time, which keeps the order of the ids. If the second of three fails,
        // the first is already forwarded, the third is not tried, and the selection stays.
        co_await repo->forward(id, chatId);
    }
    if (!self)
        co_return;
    if (fromSelection && _selection)
        _selection->clear();
    showInfo(::tr(QStringLiteral("forwarded")));
}

void MessageActions::confirmDeleteSelected()
{
    if (!_selection)
        return;
    QStringList ids;
    for (const Message &message : _selection->selectedMessages())
        ids.append(message.id);
    confirmDelete(ids);
}

void MessageActions::confirmDelete(const QStringList &messageIds)
{
    if (!_chat || !_chat->chat())
        return;
    // The ids are looked up again in the window, which drops those no longer loaded and puts the
    // rest in window order. With three ids given and one gone, the dialog speaks of two and gets
    // exactly those two ids.
    const QList<Message> messages = inWindow(_chat->window(), messageIds);
    if (messages.isEmpty())
        return;
    QStringList ids;
    for (const Message &message : messages)
        ids.append(message.id);
    Q_EMIT deleteDialogRequested(ids, planDelete(*_chat->chat(), messages, _meId()).toMap());
}

void MessageActions::deleteMessages(const QStringList &messageIds, bool forEveryone)
{
    if (!_chat || !_chat->chat() || messageIds.isEmpty())
        return;
    // In the saved-messages chat the deletion is for everyone whatever the caller passed. The
    // dialog hides its checkbox there, so the rule is applied again here.
    _run(_delete(messageIds, forEveryone || _chat->chat()->isSaved(_meId())), QStringLiteral("deleteMessages"));
}

QCoro::Task<void> MessageActions::_delete(QStringList messageIds, bool forEveryone)
{
    QPointer<MessageActions> self(this);
    QPointer<MessengerRepository> repo = _chat ? _chat->repository() : nullptr;
    if (!repo)
        co_return;
    if (forEveryone) {
        // Deleting for everyone takes one request per message and can stop halfway, while deleting
        // for the viewer hands over all ids in one call.
        for (const QString &id : messageIds) {
            if (!self || !repo)
                co_return;
            co_await repo->deleteMessage(id);
        }
    } else {
        co_await repo->deleteForMe(messageIds);
    }
    // A failed request throws past this line, so the selection survives for another try.
    if (self && _selection)
        _selection->clear();
}

QCoro::Task<void> MessageActions::_saveAll(Message message)
{
    QPointer<MessageActions> self(this);
    QPointer<MessengerRepository> repo = _chat ? _chat->repository() : nullptr;
    // message is a by-value parameter kept in the coroutine frame, so its attachments stay valid
    // across the waits in this loop.
    for (const Attachment &attachment : message.attachments) {
        if (!self || !repo)
            co_return;
        const QString path = co_await repo->attachmentPath(attachment);
        if (!self)
            co_return;
        // Awaiting each save before fetching the next attachment means the dialogs come one after
        // another. A save that ends without a path does not stop the ones that follow.
        co_await _saveAs(path, attachment.name);
    }
}

QCoro::Task<void> MessageActions::_saveAs(QString path, QString name)
{
    QPointer<MessageActions> self(this);
    QCoro::Task<std::optional<QString>> saving = saveFileAs(path, name, ::tr(QStringLiteral("save_as")));
    const std::optional<QString> saved = co_await std::move(saving);
    // No path means nothing was saved, and then nothing is shown.
    if (self && saved)
        showInfo(::tr(QStringLiteral("saved_to"), {{QStringLiteral("path"), *saved}}));
}

void MessageActions::openAttachment(AttachmentFiles *files, const QVariantMap &attachment)
{
    // _onOpened receives only a path and an outcome, so the name for a possible save is kept here,
    // and set before the opener starts in case it reports at once.
    _openingName = attachment.value(QStringLiteral("name")).toString();
    _opener.fetchAndOpen(files, attachment);
}

void MessageActions::_onOpened(const QString &path, const QString &outcome)
{
    // No program takes the file: keep it instead.
    if (outcome == u"failed" && !path.isEmpty() && QFileInfo(path).isFile())
        _run(_saveAs(path, _openingName), QStringLiteral("open"));
    else
        Q_EMIT finished(QStringLiteral("open"));
}

void MessageActions::openMention(const QString &username)
{
    if (!username.isEmpty())
        _run(_openMention(username), QStringLiteral("mention"));
}

// Looks for the user among the chat's members first, which needs no request, and asks the
// repository only when none matches. A found user leads to profileRequested with their id.
QCoro::Task<void> MessageActions::_openMention(QString username)
{
    QPointer<MessageActions> self(this);
    std::optional<UserProfile> found;
    if (_chat && _chat->chat()) {
        for (const ChatMember &member : _chat->chat()->members) {
            if (member.user.username.compare(username, Qt::CaseInsensitive) == 0)
                found = member.user;
        }
    }
    if (!found) {
        QPointer<MessengerRepository> repo = _chat ? _chat->repository() : nullptr;
        if (!repo)
            co_return;
        QList<UserProfile> users;
        try {
            users = co_await repo->searchUsers(username);
        } catch (...) {
            // A failed search ends quietly; "not found" is kept for a search that did answer.
            co_return;
        }
        if (!self)
            co_return;
        for (const UserProfile &user : users) {
            // The search may return other users too, so the whole name has to match apart from
            // case: "Anna" finds "anna" but not "annab".
            if (user.username.compare(username, Qt::CaseInsensitive) == 0)
                found = user;
        }
    }
    if (!found) {
        showInfo(::tr(QStringLiteral("user_not_found")));
        co_return;
    }
    Q_EMIT profileRequested(found->id);
}
