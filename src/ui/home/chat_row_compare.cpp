// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat_row_compare.h"

namespace {

// Tells whether a chat's row or its place in the list has changed, by comparing chosen fields
// instead of whole objects. sameChatRow takes the plain fields first, then the last message and
// the members, and stops at the first difference, so the loops run only when all else is equal. A
// field that the row starts to show has to be added to these tests, or a change to it passes as no
// change.
bool samePreviewSource(const std::optional<Message> &a, const std::optional<Message> &b)
{
    // Two missing messages are equal, one missing is a difference; past this point both can be
    // dereferenced.
    if (!a || !b)
        return a.has_value() == b.has_value();
    if (a->id != b->id || a->senderId != b->senderId || a->text != b->text || a->createdAt != b->createdAt
        || a->editedAt != b->editedAt || a->deleted != b->deleted || a->status != b->status
        || a->decryptFailed != b->decryptFailed || a->attachments.size() != b->attachments.size())
        return false;
    for (qsizetype i = 0; i < a->attachments.size(); ++i) {
        const Attachment &x = a->attachments[i];
        const Attachment &y = b->attachments[i];
        if (x.id != y.id || x.name != y.name || x.mime != y.mime)
            return false;
    }
    return true;
}

bool sameMembers(const QList<ChatMember> &a, const QList<ChatMember> &b)
{
    if (a.size() != b.size())
        return false;
    // One list, shared: the store hands out an unchanged chat's members as the list it gave before.
    if (a.constData() == b.constData())
        return true;
    // Members are compared by position, so the same people in another order count as a change.
    for (qsizetype i = 0; i < a.size(); ++i) {
        const ChatMember &x = a[i];
        const ChatMember &y = b[i];
        if (x.userId != y.userId || x.role != y.role || x.user.displayName != y.user.displayName
            || x.user.username != y.user.username || x.user.avatarPath != y.user.avatarPath
            || x.user.emojiStatus != y.user.emojiStatus)
            return false;
    }
    return true;
}

} // namespace

bool sameChatRow(const Chat &a, const Chat &b)
{
    return a.id == b.id && a.type == b.type && a.title == b.title && a.pinned == b.pinned && a.archived == b.archived
           && a.muted == b.muted && a.unread == b.unread && a.draft == b.draft && a.e2ee == b.e2ee
           && samePreviewSource(a.lastMessage, b.lastMessage) && sameMembers(a.members, b.members);
}

bool sameChatOrder(const Chat &a, const Chat &b)
{
    if (a.pinned != b.pinned || a.draft != b.draft || a.lastMessage.has_value() != b.lastMessage.has_value())
        return false;
    // The line above made sure that both have a message or neither does, so testing one is enough.
    return !a.lastMessage || (a.lastMessage->id == b.lastMessage->id && a.lastMessage->createdAt == b.lastMessage->createdAt);
}
