// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/models.h"

#include "core/text.h"
#include "i18n.h"


namespace {

// The first Unicode code point, so that an emoji outside the basic plane stays whole.
QString firstCodePoint(QStringView piece)
{
    // Without this test, first(1) below would reach past the end of an empty view.
    if (piece.isEmpty())
        return {};
    // The size test comes first so that piece[1] is read only when it exists. U+1F600 is stored as
    // D83D DE00 and gives two units; an unpaired surrogate counts as one.
    const bool pair = piece.size() > 1 && piece[0].isHighSurrogate() && piece[1].isLowSurrogate();
    return piece.first(pair ? 2 : 1).toString();
}

// Pieces between runs of Unicode white space (Qt's \s would only know ASCII blanks).
QList<QStringView> words(QStringView s)
{
    // The pieces are views into the caller's string, which must outlive them.
    QList<QStringView> pieces;
    qsizetype start = -1;
    // Runs one step past the end, where the end counts as a space and closes the last word. "Ann
    // Lee" (size 7) gives (0, 3) at i = 3 and (4, 3) at i = 7.
    for (qsizetype i = 0; i <= s.size(); ++i) {
        const bool space = i == s.size() || s[i].isSpace();
        if (space && start >= 0) {
            pieces.append(s.sliced(start, i - start));
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return pieces;
}

} // namespace

QString chatTypeName(ChatType type)
{
    return type == ChatType::group ? QStringLiteral("group") : QStringLiteral("direct");
}

// The match is exact and case-sensitive; any other name gives no value rather than a default type.
std::optional<ChatType> chatTypeFromName(const QString &name)
{
    if (name == u"direct")
        return ChatType::direct;
    if (name == u"group")
        return ChatType::group;
    return std::nullopt;
}

std::optional<MessageStatus> messageStatusFromPosition(int64_t position)
{
    // Compared as 64-bit before the cast, so a large number cannot wrap into a valid status. The
    // bound relies on failed being the last enumerator: 4 passes, 5 and -1 do not.
    if (position < 0 || position > int64_t(MessageStatus::failed))
        return std::nullopt;
    return MessageStatus(position);
}

// Words after the second are ignored: "Ada King Lovelace" gives "AK".
QString UserProfile::initials() const
{
    const auto pieces = words(displayName);
    if (pieces.isEmpty())
        return QStringLiteral("?");
    if (pieces.size() == 1)
        return firstCodePoint(pieces[0]).toUpper();
    return (firstCodePoint(pieces[0]) + firstCodePoint(pieces[1])).toUpper();
}

bool Attachment::isImage() const
{
    return mime.startsWith(u"image/");
}

bool Attachment::isVideo() const
{
    return mime.startsWith(u"video/");
}

bool Attachment::isVoiceNote() const
{
    return name.startsWith(u"voice_") && mime.startsWith(u"audio/");
}

// Such an attachment satisfies isVideo() too, so code that tells the two apart has to test this
// first.
bool Attachment::isVideoNote() const
{
    return name.startsWith(u"round_") && mime.startsWith(u"video/");
}

QString Message::preview() const
{
    if (deleted)
        return {};
    QString body = text.value_or(QString());
    // Lookup before :: skips variables, so text::trimmed finds the namespace despite the member
    // called text. Text of nothing but blanks ends up empty and falls through to the attachments.
    body.replace(u'\n', u' ');
    body = text::trimmed(body);
    if (!body.isEmpty())
        return body;
    if (attachments.isEmpty())
        return {};
    const Attachment &first = attachments.first();
    if (first.isVoiceNote())
        return QStringLiteral("🎤 ") + tr(QStringLiteral("voice_message"));
    if (first.isVideoNote())
        return QStringLiteral("📹 ") + tr(QStringLiteral("video_message"));
    return QStringLiteral("📎 ") + first.name;
}

bool ChatMember::isAdmin() const
{
    return role == u"owner" || role == u"admin";
}

// Returns a copy of the first member who is not the viewer. A chat whose only member is the viewer
// runs through the loop and gives none.
std::optional<UserProfile> Chat::peer(const QString &viewerId) const
{
    if (type != ChatType::direct)
        return std::nullopt;
    for (const ChatMember &m : members) {
        if (m.userId != viewerId)
            return m.user;
    }
    return std::nullopt;
}

bool Chat::isSaved(const QString &viewerId) const
{
    // The size test also keeps first() from being called on an empty list.
    return type == ChatType::direct && members.size() == 1 && members.first().userId == viewerId;
}

std::optional<ChatMember> Chat::member(const QString &userId) const
{
    for (const ChatMember &m : members) {
        if (m.userId == userId)
            return m;
    }
    return std::nullopt;
}
