// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat_row_text.h"

#include "core/text.h"
#include "i18n.h"
#include "ui/format/chat_avatar.h"

#include <QVariantMap>

namespace chat_row_text {

namespace {

// Turns a chat into what its row says and prepares it for QML. rowPreview picks the draft or the
// last message, asks senderPrefix and attachmentLabel for the parts, and gives each piece a role
// instead of a colour. piecesToVariant passes the roles on as names, while styledPieces replaces
// them with the colours it is given. Line breaks in drafts and message texts become spaces on the
// way, as the row has one line for them.
QString oneLine(QString text)
{
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    return text::trimmed(text);
}

QString attachmentLabel(const Attachment &attachment)
{
    // The notes are tested before the MIME type: a video note of type "video/mp4" would otherwise
    // be labelled as a plain video. Files of other types show their name.
    if (attachment.isVoiceNote())
        return ::tr(QStringLiteral("voice_message"));
    if (attachment.isVideoNote())
        return ::tr(QStringLiteral("video_message"));
    if (attachment.mime.startsWith(u"image/"))
        return ::tr(QStringLiteral("photo"));
    if (attachment.mime.startsWith(u"video/"))
        return ::tr(QStringLiteral("video"));
    return attachment.name;
}

QString senderPrefix(const Chat &chat, const Message &message, const QString &meId, const QString &base)
{
    if (message.senderId == meId)
        return !chat.isSaved(meId) && !base.isEmpty() ? ::tr(QStringLiteral("you")) : QString();
    if (chat.type == ChatType::group) {
        // A sender who is not in the member list gives no prefix, and neither does the peer of a
        // direct chat.
        if (const auto member = chat.member(message.senderId))
            return member->user.displayName;
    }
    return {};
}

} // namespace

QList<PreviewPiece> rowPreview(const Chat &chat, const QString &meId)
{
    const QString draft = oneLine(chat.draft);
    // A draft that oneLine leaves empty counts as none, so the last message still shows.
    if (!draft.isEmpty())
        return {{::tr(QStringLiteral("draft")) + QStringLiteral(": "), PieceRole::error}, {draft, PieceRole::base}};
    if (!chat.lastMessage)
        return {};
    const Message &message = *chat.lastMessage;
    // Deletion is tested first, so a deleted message that also failed to decrypt reads as deleted.
    const QString base = message.deleted        ? ::tr(QStringLiteral("message_deleted"))
                         : message.decryptFailed ? ::tr(QStringLiteral("decrypt_failed_short"))
                                                 : message.preview();
    QList<PreviewPiece> pieces;
    const QString prefix = senderPrefix(chat, message, meId, base);
    if (!prefix.isEmpty())
        pieces.append({prefix + QStringLiteral(": "), PieceRole::accent});
    // A deleted message gets no label, which sends it to the base text below. Only the first
    // attachment is named, however many there are.
    const QString label = !message.deleted && !message.attachments.isEmpty()
                              ? attachmentLabel(message.attachments.first())
                              : QString();
    const QString body = oneLine(message.text.value_or(QString()));
    // A caption wins over the label: a photo with the text "Hi" shows "Hi" in the base role, a
    // photo without text shows its label in the accent role. If the message is deleted or could
    // not be decrypted, base replaces the text.
    if (label.isEmpty() || !body.isEmpty()) {
        const bool readable = !message.deleted && !message.decryptFailed && !body.isEmpty();
        pieces.append({readable ? body : base, PieceRole::base});
    } else {
        pieces.append({label, PieceRole::accent});
    }
    return pieces;
}

Tick tickFor(const Chat &chat, const QString &meId)
{
    if (!chat.lastMessage || chat.lastMessage->senderId != meId || chat.isSaved(meId) || chat.lastMessage->deleted)
        return Tick::none;
    switch (chat.lastMessage->status) {
    case MessageStatus::pending:
        return Tick::clock;
    case MessageStatus::sent:
        return Tick::single;
    case MessageStatus::delivered:
        return Tick::doubleCheck;
    case MessageStatus::read:
        return Tick::doubleRead;
    case MessageStatus::failed:
        return Tick::error;
    }
    // Reached only by a status outside the cases above.
    return Tick::none;
}

QString badgeText(int64_t count)
{
    if (count <= 0)
        return {};
    return count > 999 ? QStringLiteral("999+") : QString::number(count);
}

QString railBadgeText(int64_t count)
{
    if (count <= 0)
        return {};
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

QList<MenuEntry> menuEntries(const Chat &chat)
{
    // Each label names what the entry will do, so it flips with the chat's state while the key
    // stays the same. The list has three entries, or four when something is unread.
    QList<MenuEntry> entries{
        {QStringLiteral("pin"), chat.pinned ? QStringLiteral("unpin_chat") : QStringLiteral("pin_chat")},
        {QStringLiteral("archive"), chat.archived ? QStringLiteral("unarchive") : QStringLiteral("to_archive")},
        {QStringLiteral("mute"), chat.muted ? QStringLiteral("unmute") : QStringLiteral("mute")},
    };
    if (chat.unread > 0)
        entries.append({QStringLiteral("read"), QStringLiteral("mark_read")});
    return entries;
}

QString rowTitle(const Chat &chat, const QString &meId)
{
    return chatTitle(chat, meId);
}

QString pieceRoleName(PieceRole role)
{
    switch (role) {
    case PieceRole::accent:
        return QStringLiteral("accent");
    case PieceRole::error:
        return QStringLiteral("error");
    case PieceRole::base:
        break;
    }
    return QStringLiteral("base");
}

QString tickName(Tick tick)
{
    switch (tick) {
    case Tick::clock:
        return QStringLiteral("clock");
    case Tick::single:
        return QStringLiteral("single");
    case Tick::doubleCheck:
        // The string is "double", not the enumerator's own name; views that compare tick names
        // depend on this spelling.
        return QStringLiteral("double");
    case Tick::doubleRead:
        return QStringLiteral("doubleRead");
    case Tick::error:
        return QStringLiteral("error");
    case Tick::none:
        break;
    }
    return QStringLiteral("none");
}

QVariantList piecesToVariant(const QList<PreviewPiece> &pieces)
{
    QVariantList out;
    out.reserve(pieces.size());
    for (const PreviewPiece &piece : pieces)
        out.append(QVariantMap{{QStringLiteral("text"), piece.text}, {QStringLiteral("role"), pieceRoleName(piece.role)}});
    return out;
}

QString styledPieces(const QList<PreviewPiece> &pieces, const QString &accentColor, const QString &errorColor)
{
    QString out;
    for (const PreviewPiece &piece : pieces) {
        // Escaped because the result is read as markup: a "<" typed in a message would otherwise
        // start a tag.
        const QString escaped = piece.text.toHtmlEscaped();
        // A base piece also lands on errorColor here, but the test below keeps it uncoloured. With
        // an empty colour the piece is added as plain text too. Colour and text go into the
        // template in a single arg() call, so a "%1" inside a message is not taken for a
        // placeholder.
        const QString &colour = piece.role == PieceRole::accent ? accentColor : errorColor;
        if (piece.role == PieceRole::base || colour.isEmpty())
            out += escaped;
        else
            out += QStringLiteral("<font color=\"%1\">%2</font>").arg(colour.toHtmlEscaped(), escaped);
    }
    return out;
}

} // namespace chat_row_text
