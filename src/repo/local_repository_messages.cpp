// SPDX-License-Identifier: GPL-3.0-or-later
// The messages and attachments of one local profile.
#include "repo/local_repository.h"

#include "core/errors.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/time.h"
#include "core/worker.h"
#include "data/chat_store.h"
#include "data/database.h"
#include "data/store_reader.h"
#include "repo/local_copy_name.h"
#include "repo/local_workspace.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>

namespace {

// Carries out the message operations of one local profile: the store runs the queries, and the
// workspace supplies the database, clock, files folder and events. A failed check throws
// RepositoryException through refuse before anything is written to the database. New messages of
// every kind pass through _newMessage, which relies on its caller's transaction. Changes are
// announced only after they are stored, so a listener that reloads finds them. Attachment files
// lie outside the transactions: they are copied before their rows exist and removed after the
// message has been marked deleted.
[[noreturn]] void refuse(const char *code)
{
    throw RepositoryException(QString::fromLatin1(code));
}

// One picked file on its way into the files folder. All paths are worked out before the worker
// starts, so the copy needs nothing from the repository, which may be gone by the time it ends.
struct PlannedCopy
{
    QString source;
    QString folder;
    // Lies inside folder and later becomes the localPath of the attachment.
    QString target;
};

// Runs on a worker: a copy of up to 2 GiB must not stall the window. Copies made before a
// failure stay where they are.
void copyPicked(QList<PlannedCopy> copies)
{
    for (const PlannedCopy &copy : copies) {
        // Tested apart from the copy so that a vanished source gets its own error code and is not
        // reported as a storage failure.
        if (!QFile::exists(copy.source))
            refuse("error_file_missing");
        // mkpath also succeeds when the folder is already there. QFile::copy never overwrites, so
        // an existing target counts as a storage error.
        if (!QDir().mkpath(copy.folder) || !QFile::copy(copy.source, copy.target))
            refuse("error_storage");
    }
}

} // namespace

// Returns the trimmed text, which is the form to store, so callers must use the result and not
// their argument. Sending and editing both come through here and so keep the same limits.
QString LocalDemoRepository::_validText(const QString &text)
{
    const QString trimmed = text::trimmed(text);
    if (trimmed.isEmpty())
        refuse("error_empty_message");
    // Counted after trimming and in code points: an emoji that takes two UTF-16 units counts once.
    // Exactly 16000 still passes.
    if (text::codePointLength(trimmed) > 16000)
        refuse("error_message_too_long");
    return trimmed;
}

// Inserts a message from this profile, touches the chat and sets the receipts of all members. Call
// it inside a transaction, as sendTextSync, sendFiles and forward do: the later writes reuse the
// number from nextSeq, and a failure halfway would otherwise leave a message without its receipts.
// The text is stored as given; checking it is up to the caller.
Message LocalDemoRepository::_newMessage(const QString &chatId, const std::optional<QString> &text,
                                         const QString &kind, const std::optional<QString> &replyToId,
                                         const std::optional<QString> &forwardedFrom)
{
    const int64_t seq = _store().nextSeq(chatId);
    // Read once so that the message and its chat carry the same time.
    const QDateTime now = _workspace.clock().now();
    Message message;
    message.id = text::newUuid();
    message.chatId = chatId;
    message.seq = seq;
    message.senderId = _me;
    message.kind = kind;
    message.text = text;
    message.replyToId = replyToId;
    message.forwardedFromId = forwardedFrom;
    message.createdAt = now;
    message.status = MessageStatus::sent;
    _store().insertMessage(message);
    _store().touchChat(chatId, now, seq);
    // The sender has both received and read its own message. With seq 8 this profile's receipt
    // becomes 8 and 8, while the other members get only the first 8.
    _store().setReceipt(chatId, _me, seq, seq);
    // Everyone else has it at once; it becomes read only when they open the chat.
    for (const QString &member : _store().memberIds(chatId)) {
        if (member != _me)
            _store().setReceipt(chatId, member, seq);
    }
    return message;
}

QCoro::Task<QList<Message>> LocalDemoRepository::loadMessages(QString chatId, int limit, std::optional<int64_t> beforeSeq)
{
    _requireMember(chatId);
    // A window grown by paging back is read on the worker, where its tens of milliseconds do not
    // hold up the frames of the list that asked for it.
    const QPointer<LocalDemoRepository> self(this);
    // Pointer and token are taken before the wait. Afterwards the repository may be destroyed or
    // the workspace closed, and _requireAlive must find that out from locals of the coroutine, not
    // from members.
    const LifetimeGuard::Token life = _workspaceLife;
    QList<Message> window = co_await _workspace.reader().listMessages(_store(), chatId, _me, beforeSeq, limit);
    _requireAlive(self, life);
    co_return window;
}

QCoro::Task<std::optional<Message>> LocalDemoRepository::getMessage(QString messageId)
{
    co_return _store().getMessage(messageId, _me);
}

// Never suspends. A refusal from sendTextSync is kept in the task and thrown again to whoever
// awaits it.
QCoro::Task<void> LocalDemoRepository::sendText(QString chatId, QString text, std::optional<QString> replyToId)
{
    sendTextSync(chatId, text, replyToId);
    co_return;
}

// Membership and text are checked before the transaction, so a refused message opens none.
Message LocalDemoRepository::sendTextSync(const QString &chatId, const QString &text,
                                          const std::optional<QString> &replyToId)
{
    _requireMember(chatId);
    const QString body = _validText(text);
    const Message message = _workspace.db().tx([&] { return _newMessage(chatId, body, QStringLiteral("text"), replyToId, std::nullopt); });
    _changed(chatId);
    return message;
}

// Copies the files on a worker, then writes one message with one attachment per file. The copies
// come first so that no row points to a file that could not be made; if one fails, no message is
// written. An empty list sends nothing, even with a caption.
QCoro::Task<void> LocalDemoRepository::sendFiles(QString chatId, QList<PickedFile> files, SendFilesOptions options)
{
    _requireMember(chatId);
    if (files.isEmpty())
        co_return;
    QList<PlannedCopy> copies;
    QStringList attachmentIds;
    for (const PickedFile &file : files) {
        const QString id = text::newUuid();
        // Each attachment gets a folder named by its own id, so two picked files with the same
        // name do not block each other.
        const QString folder = QDir(_workspace.filesDir()).filePath(id);
        copies << PlannedCopy{file.path, folder, QDir(folder).filePath(localCopyName(file.name))};
        attachmentIds << id;
    }
    const QPointer<LocalDemoRepository> self(this);
    const LifetimeGuard::Token life = _workspaceLife;
    co_await worker::run(copyPicked, copies);
    // Must stay ahead of the next use of a member: a large copy takes time, and the repository or
    // workspace may not have outlived it.
    _requireAlive(self, life);

    std::optional<QString> caption = options.caption ? std::optional(text::trimmed(*options.caption)) : std::nullopt;
    // A blank caption becomes an absent text instead of an error, unlike in _validText, because
    // the files alone make a message.
    if (caption && caption->isEmpty())
        caption.reset();
    _workspace.db().tx([&] {
        const Message message = _newMessage(chatId, caption, QStringLiteral("file"), options.replyToId, std::nullopt);
        // The three lists were filled in the same order, so i means the same file in each. It is
        // also stored as the attachment's position.
        for (qsizetype i = 0; i < files.size(); ++i) {
            Attachment attachment;
            attachment.id = attachmentIds.at(i);
            attachment.messageId = message.id;
            attachment.name = files.at(i).name;
            attachment.mime = files.at(i).mime;
            attachment.size = files.at(i).size;
            attachment.localPath = copies.at(i).target;
            _store().insertAttachment(attachment, static_cast<int>(i));
        }
    });
    _changed(chatId);
}

// Writes a new message from this profile with the source's text and kind. Membership is needed in
// both chats, as one is read from and the other written to. The reply link is dropped, since it
// would point into the source chat. If A wrote the message and B forwarded it, C's forward of B's
// copy still names A.
QCoro::Task<void> LocalDemoRepository::forward(QString messageId, QString toChatId)
{
    const std::optional<Message> source = _store().getMessage(messageId, _me);
    if (!source || source->deleted)
        refuse("error_not_found");
    _requireMember(source->chatId);
    _requireMember(toChatId);
    _workspace.db().tx([&] {
        // The first author travels with the content, not whoever forwarded it last.
        const Message copy = _newMessage(toChatId, source->text, source->kind, std::nullopt,
                                         source->forwardedFromId.value_or(source->senderId));
        // Counts up in the order of the source's list, so the copy shows its attachments in the
        // same order.
        int position = 0;
        for (const Attachment &original : source->attachments) {
            Attachment shared;
            shared.id = text::newUuid();
            shared.messageId = copy.id;
            shared.name = original.name;
            shared.mime = original.mime;
            shared.size = original.size;
            shared.localPath = original.localPath; // the same file; deleting checks for other users
            _store().insertAttachment(shared, position++);
        }
    });
    _changed(toChatId);
    co_return;
}

// Only the sender may edit; being a group admin does not help here, unlike in deleteMessage.
QCoro::Task<void> LocalDemoRepository::editMessage(QString messageId, QString text)
{
    const std::optional<Message> message = _store().getMessage(messageId, _me);
    if (!message || message->deleted)
        refuse("error_not_found");
    // Like every other message operation: a profile that left the chat cannot edit there.
    _requireMember(message->chatId);
    if (message->senderId != _me)
        refuse("error_forbidden");
    // Applies to the caption of a file message too: it can be changed but not emptied.
    const QString body = _validText(text);
    _store().updateText(messageId, body, _workspace.clock().now());
    _changed(message->chatId);
    co_return;
}

// Senders may delete their own messages, and group admins those of others as well. Files go last,
// because a removed file could not be brought back if the database write failed.
QCoro::Task<void> LocalDemoRepository::deleteMessage(QString messageId)
{
    const std::optional<Message> message = _store().getMessage(messageId, _me);
    if (!message)
        refuse("error_not_found");
    _requireMember(message->chatId);
    if (message->senderId != _me) {
        const std::optional<Chat> chat = _store().getChat(message->chatId, _me);
        const std::optional<ChatMember> mine = chat ? chat->member(_me) : std::nullopt;
        // A missing chat, a chat that is no group, a missing membership and a plain member all end
        // in the same refusal. The order matters: mine is tested before isAdmin() is called on it.
        if (!chat || chat->type != ChatType::group || !mine || !mine->isAdmin())
            refuse("error_forbidden");
    }
    // Taken from the message as loaded before the change, so the list does not depend on what
    // markDeleted leaves behind.
    QStringList paths;
    for (const Attachment &attachment : message->attachments) {
        if (attachment.localPath)
            paths << *attachment.localPath;
    }
    _workspace.db().tx([&] { _store().markDeleted(messageId); });
    for (const QString &path : paths) {
        // Asked only once the deletion is stored. forward gives its new rows the same localPath,
        // so one file can serve several messages.
        Statement used = _workspace.db().cached("SELECT 1 FROM attachments WHERE local_path = ?");
        used.bind(path);
        const bool stillUsed = used.next();
        // Only the first row is fetched, and an unfinished SELECT stays open until it is reset.
        // The same cached statement also serves the next path.
        used.reset();
        // A file a forwarded copy still shows stays; only our own copies are ever deleted.
        if (!stillUsed && paths::staysInside(_workspace.filesDir(), path))
            QFile::remove(path);
    }
    _changed(message->chatId);
    co_return;
}

// Hides the messages for this profile alone and leaves files untouched. Each chat is gathered
// once, so ten messages of one chat cause a single MessagesChanged. Ids that are not found add no
// chat and are not refused.
QCoro::Task<void> LocalDemoRepository::deleteForMe(QStringList messageIds)
{
    QStringList chats;
    for (const QString &id : messageIds) {
        if (const std::optional<Message> message = _store().getMessage(id, _me); message && !chats.contains(message->chatId))
            chats << message->chatId;
    }
    _store().hideMessages(_me, messageIds);
    for (const QString &chatId : chats)
        _workspace.emit(MessagesChanged{chatId});
    _workspace.emit(ChatsChanged{});
    co_return;
}

// Nothing to do: a local message is stored with the status sent from the start.
QCoro::Task<void> LocalDemoRepository::retry(QString)
{
    co_return;
}

QCoro::Task<void> LocalDemoRepository::toggleReaction(QString messageId, QString emoji)
{
    const std::optional<Message> message = _store().getMessage(messageId, _me);
    if (!message)
        refuse("error_not_found");
    _requireMember(message->chatId);
    _store().toggleReaction(messageId, _me, emoji);
    _changed(message->chatId);
    co_return;
}

// The pin belongs to the message and not to a profile, so any member may set or clear it, admin or
// not.
QCoro::Task<void> LocalDemoRepository::setPinned(QString messageId, bool pinned)
{
    const std::optional<Message> message = _store().getMessage(messageId, _me);
    if (!message)
        refuse("error_not_found");
    _requireMember(message->chatId);
    _store().setPinned(messageId, pinned);
    _changed(message->chatId);
    co_return;
}

// Raises this profile's receipt to the highest number in the chat, which turns the messages others
// delivered through _newMessage into read ones. A non-member is passed over silently instead of
// refused.
QCoro::Task<void> LocalDemoRepository::markRead(QString chatId)
{
    if (!_store().isMember(chatId, _me))
        co_return;
    const int64_t seq = _store().maxSeq(chatId);
    _store().setReceipt(chatId, _me, seq, seq);
    _changed(chatId);
}

QCoro::Task<QList<Message>> LocalDemoRepository::pinnedMessages(QString chatId)
{
    co_return _store().pinnedMessages(chatId, _me);
}

QCoro::Task<QList<Message>> LocalDemoRepository::searchMessages(QString query, std::optional<QString> chatId)
{
    co_return _store().searchMessages(_me, query, chatId);
}

QCoro::Task<QList<Message>> LocalDemoRepository::sharedMessages(QString chatId, SharedKind kind)
{
    co_return _store().sharedMessages(_me, chatId, kind);
}

// The set suits lookups by day; the order of the store's list is lost.
QCoro::Task<QSet<QDate>> LocalDemoRepository::messageDays(QString chatId)
{
    const QList<QDate> days = _store().messageDays(chatId, _me);
    co_return QSet<QDate>(days.begin(), days.end());
}

// startOfDay() works in local time and gives the first valid moment of the day, which is not 00:00
// where the clocks change at midnight.
QCoro::Task<std::optional<QString>> LocalDemoRepository::firstMessageOn(QString chatId, QDate day)
{
    co_return _store().firstMessageOn(chatId, _me, day.startOfDay());
}

// An absent count stays absent and is not turned into zero, so callers can tell the two apart.
QCoro::Task<std::optional<int>> LocalDemoRepository::countSince(QString chatId, QDateTime since)
{
    const std::optional<int64_t> count = _store().countSince(chatId, _me, since);
    co_return count ? std::optional<int>(static_cast<int>(*count)) : std::nullopt;
}

// Works from the attachment passed in, without asking the database. The disk is checked on each
// call because a file can disappear while its row remains.
QCoro::Task<QString> LocalDemoRepository::attachmentPath(Attachment attachment)
{
    if (!attachment.localPath || !QFile::exists(*attachment.localPath))
        refuse("error_file_missing");
    co_return *attachment.localPath;
}

// A local profile fetches nothing from the network, so there is never a preview.
QCoro::Task<std::optional<LinkPreview>> LocalDemoRepository::linkPreview(QString)
{
    co_return std::nullopt;
}
