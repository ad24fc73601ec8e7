// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"
#include "ui/chat/attachment_opener.h"
#include "ui/chat/attachment_path_cache.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

class AttachmentFiles;
class ChatViewState;
class MessageSelection;

// What the user does to the messages of one open chat: the menu of a message and its actions,
// reactions, forwarding, deleting, opening and saving attachments, and mentions. Dialogs are the
// view's: the actions ask for them with a signal and go on when the view answers with the next
// call. Every failure is shown as a snack bar, and nothing is shown once the view is gone.
class MessageActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("ui/chat/chat_view_state.h")
    Q_MOC_INCLUDE("ui/chat/message_selection.h")
    Q_MOC_INCLUDE("ui/chat/attachment_files.h")
    Q_PROPERTY(ChatViewState *chat READ chat WRITE setChat NOTIFY chatChanged)
    Q_PROPERTY(MessageSelection *selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(QStringList quickReactions READ quickReactions CONSTANT)

public:
    explicit MessageActions(QObject *parent = nullptr);

    ChatViewState *chat() const { return _chat; }
    void setChat(ChatViewState *chat);
    MessageSelection *selection() const;
    void setSelection(MessageSelection *selection);
    QStringList quickReactions() const;

    // The menu's entries {key, icon, label} for a message of the window; none for a deleted one.
    Q_INVOKABLE QVariantList menuFor(const QString &messageId) const;
    // Asks the view for the menu of a message, unless it has none.
    Q_INVOKABLE void openMenu(const QString &messageId, QPointF globalPosition, bool longPress);
    // A value the menu gave back: an action key or "react:" and an emoji.
    Q_INVOKABLE void trigger(const QString &messageId, const QString &value);
    Q_INVOKABLE void react(const QString &messageId, const QString &emoji);
    Q_INVOKABLE void reply(const QString &messageId) { Q_EMIT replyRequested(messageId); }

    // The selection's messages that were decrypted go to the picker.
    Q_INVOKABLE void forwardSelected();
    // The picker's choice. From the selection it ends the selection on success.
    Q_INVOKABLE void forwardTo(const QStringList &messageIds, const QString &chatId, bool fromSelection);

    Q_INVOKABLE void confirmDeleteSelected();
    // Asks the view for the delete dialog of these messages of the window.
    Q_INVOKABLE void confirmDelete(const QStringList &messageIds);
    // The dialog's yes. One after the other for everyone (a failure stops the rest), else at once
    // for me only; the saved-messages chat always deletes fully.
    Q_INVOKABLE void deleteMessages(const QStringList &messageIds, bool forEveryone);

    // Through the one safe opener; a file no program opens is offered for saving.
    Q_INVOKABLE void openAttachment(AttachmentFiles *files, const QVariantMap &attachment);
    Q_INVOKABLE void openMention(const QString &username);

    // The attachment's local file, asked once; none when it cannot be had now.
    QCoro::Task<std::optional<QString>> resolve(Attachment attachment) { return _paths.resolve(std::move(attachment)); }
    AttachmentPathCache &paths() { return _paths; }

Q_SIGNALS:
    void chatChanged();
    void selectionChanged();
    // The composer takes these.
    void replyRequested(const QString &messageId);
    void editRequested(const QString &messageId);
    // The entries as menuFor gives them; a long press wants the sheet, else the popup.
    void menuRequested(const QString &messageId, const QVariantList &actions, QPointF globalPosition, bool longPress);
    // {id, title, avatar} rows; the view answers with forwardTo.
    void forwardPickerRequested(const QStringList &messageIds, const QVariantList &chats, bool fromSelection);
    // The plan's {title, text, checkboxVisible, checkboxLabel, forEveryoneDefault}; the view
    // answers with deleteMessages.
    void deleteDialogRequested(const QStringList &messageIds, const QVariantMap &plan);
    // A mentioned user was found.
    void profileRequested(const QString &userId);
    // An operation started here ended, well or not.
    void finished(const QString &action);

private:
    std::optional<Message> _message(const QString &messageId) const;
    QString _meId() const;
    void _run(QCoro::Task<void> task, const QString &action);
    QCoro::Task<void> _trigger(Message message, QString value);
    QCoro::Task<void> _pickForward(QStringList messageIds, bool fromSelection);
    QCoro::Task<void> _forwardTo(QStringList messageIds, QString chatId, bool fromSelection);
    QCoro::Task<void> _delete(QStringList messageIds, bool forEveryone);
    QCoro::Task<void> _saveAll(Message message);
    QCoro::Task<void> _saveAs(QString path, QString name);
    QCoro::Task<void> _openMention(QString username);
    void _onOpened(const QString &path, const QString &outcome);

    QPointer<ChatViewState> _chat;
    QPointer<MessageSelection> _selection;
    AttachmentPathCache _paths;
    AttachmentOpenerBridge _opener;
    // The name of the file being opened, for the save offered when nothing opens it.
    QString _openingName;
};
