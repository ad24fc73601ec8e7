// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/format/chat_avatar.h"

#include "data/models.h"
#include "i18n.h"

namespace {

// One code point, not one grapheme: a letter with a combining accent gives the bare letter.
QString firstCodePointUpper(const QString &s)
{
    // A character outside the Basic Multilingual Plane takes two QChars, and cutting after the
    // first would leave half a pair. A title starting with such an emoji keeps 2 units; "abc"
    // keeps 1 and gives "A".
    const bool pair = s.size() > 1 && s[0].isHighSurrogate() && s[1].isLowSurrogate();
    return s.left(pair ? 2 : 1).toUpper();
}

} // namespace

ChatAvatar userAvatar(const UserProfile &user)
{
    return ChatAvatar{.seed = user.id, .label = user.initials(), .imagePath = user.avatarPath.value_or(QString()), .icon = {}};
}

ChatAvatar chatAvatar(const Chat &chat, const QString &myUserId)
{
    // Tested before the type and the peer. The fixed seed gives saved messages the same gradient
    // whatever the chat's id.
    if (chat.isSaved(myUserId))
        return ChatAvatar{.seed = QStringLiteral("saved-messages"), .label = {}, .imagePath = {}, .icon = QStringLiteral("bookmark")};
    if (chat.type == ChatType::group) {
        const QString title = chat.title.trimmed();
        // Trimming first keeps a leading space from becoming the label, and a title of spaces
        // alone ends up as "#".
        return ChatAvatar{.seed = chat.id, .label = title.isEmpty() ? QStringLiteral("#") : firstCodePointUpper(title),
                          .imagePath = {}, .icon = {}};
    }
    if (const auto peer = chat.peer(myUserId))
        return userAvatar(*peer);
    return ChatAvatar{.seed = chat.id, .label = QStringLiteral("?"), .imagePath = {}, .icon = {}};
}

QString chatTitle(const Chat &chat, const QString &myUserId)
{
    // The cases come in the same order as in chatAvatar, so that title and avatar agree.
    if (chat.isSaved(myUserId))
        return ::tr(QStringLiteral("saved_messages"));
    if (chat.type == ChatType::group)
        return chat.title;
    if (const auto peer = chat.peer(myUserId))
        return peer->displayName;
    return ::tr(QStringLiteral("unknown_user"));
}
