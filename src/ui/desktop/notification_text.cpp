// SPDX-License-Identifier: GPL-3.0-or-later
#include "notification_text.h"

#include "data/models.h"
#include "i18n.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// Turns a message into one line of toast text, tests it for a mention, and gives a chat a stable
// number for its toast. The functions keep no state. For an attachment the first matching kind
// wins, so the order of the tests matters, and one that fits no kind shows its file name behind a
// general symbol.
QString attachmentLabel(const Attachment &attachment)
{
    if (attachment.isVoiceNote())
        return u"\U0001F3A4 "_s + tr(u"voice_message"_s);
    if (attachment.isVideoNote())
        return u"\U0001F4F9 "_s + tr(u"video_message"_s);
    if (attachment.isImage())
        return u"\U0001F5BC "_s + tr(u"photo"_s);
    if (attachment.isVideo())
        return u"\U0001F4F9 "_s + tr(u"video"_s);
    if (attachment.mime.startsWith(u"audio/"))
        return u"\U0001F3B5 "_s + attachment.name;
    return u"\U0001F4CE "_s + attachment.name;
}

} // namespace

QString notification_text::messageText(const Message &message)
{
    QString text = message.text.value_or(QString());
    // The pair goes first, so "a\r\nb" becomes "a b" with one space, not two.
    text.replace(u"\r\n"_s, u" "_s);
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    text = text.trimmed();
    if (message.attachments.isEmpty())
        return text;
    const QString label = attachmentLabel(message.attachments.first());
    return text.isEmpty() ? label : label + u", "_s + text;
}

bool notification_text::mentions(const Message &message, const UserProfile &me)
{
    const QString text = message.text.value_or(QString());
    if (text.isEmpty() || me.username.isEmpty())
        return false;
    // Word characters are ASCII only, as in user names.
    const QRegularExpression pattern(u"(^|[^A-Za-z0-9_])@"_s + QRegularExpression::escape(me.username)
                                         + u"(?![A-Za-z0-9_])"_s,
                                     QRegularExpression::CaseInsensitiveOption);
    // For the name "ann", "hi @Ann!" matches, while "x@ann" and "@anna" do not.
    return pattern.match(text).hasMatch();
}

int notification_text::toastId(const QString &chatId)
{
    // FNV-1a over the UTF-8 bytes: unlike qHash it is not seeded per process.
    uint32_t hash = 2166136261u;
    for (const char byte : chatId.toUtf8()) {
        // Where char is signed, a byte above 127 would otherwise be sign-extended and change the
        // upper bits too.
        hash ^= static_cast<uint8_t>(byte);
        hash *= 16777619u;
    }
    // Clearing the top bit keeps the id non-negative: 0x80000001 becomes 1. Two chats can still
    // share an id.
    return static_cast<int>(hash & 0x7FFFFFFFu);
}
