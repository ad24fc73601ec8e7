// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chat/forward_targets.h"

#include "ui/format/chat_avatar.h"

#include <QVariantMap>

// Builds a picker row for each chat, with title and avatar worked out from the viewer's side
// through meId; an empty chat list gives no rows.
QVariantList forwardTargets(const QList<Chat> &chats, const QString &meId)
{
    QVariantList rows;
    for (const Chat &chat : chats)
        rows.append(QVariantMap{{QStringLiteral("id"), chat.id},
                                {QStringLiteral("title"), chatTitle(chat, meId)},
                                {QStringLiteral("avatar"), QVariant::fromValue(chatAvatar(chat, meId))}});
    return rows;
}
