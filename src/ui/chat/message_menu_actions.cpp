// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chat/message_menu_actions.h"

#include "i18n.h"

#include <QVariantMap>

namespace {

// Decides which entries a message's menu offers and turns them into maps for the view. Reactions
// share the menu's string values with the action keys, and this prefix tells them apart:
// reactionValue adds it and reactionOf strips it again.
const QString reactPrefix = QStringLiteral("react:");

MenuAction action(const QString &key, const QString &icon, const QString &labelKey)
{
    return {key, icon, ::tr(labelKey)};
}

} // namespace

const QStringList &quickReactions()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid between
    // calls.
    static const QStringList reactions = {
        QString::fromUtf8("\U0001F44D"), QString::fromUtf8("\u2764\uFE0F"), QString::fromUtf8("\U0001F602"),
        QString::fromUtf8("\U0001F62E"), QString::fromUtf8("\U0001F622"), QString::fromUtf8("\U0001F525"),
    };
    return reactions;
}

QString reactionValue(const QString &emoji)
{
    return reactPrefix + emoji;
}

QString reactionOf(const QString &value)
{
    // "react:" followed by an emoji gives the emoji, while "reply" gives an empty string, as does
    // the bare prefix.
    return value.startsWith(reactPrefix) ? value.mid(reactPrefix.size()) : QString();
}

QList<MenuAction> menuActions(const Message &message, const QString &meId)
{
    if (message.deleted)
        return {};
    const bool hasText = message.text && !message.text->isEmpty();
    QList<MenuAction> actions;
    actions << action(QStringLiteral("reply"), QStringLiteral("reply"), QStringLiteral("reply"));
    if (hasText)
        actions << action(QStringLiteral("copy"), QStringLiteral("content_copy"), QStringLiteral("copy"));
    // Needs text to be present but not filled: an own message with empty text can be edited though
    // it offers no copy. A pending one cannot be edited yet.
    if (message.senderId == meId && message.text && !message.decryptFailed && message.status != MessageStatus::pending)
        actions << action(QStringLiteral("edit"), QStringLiteral("edit"), QStringLiteral("edit"));
    if (!message.decryptFailed)
        actions << action(QStringLiteral("forward"), QStringLiteral("forward"), QStringLiteral("forward"));
    if (message.pinned)
        actions << action(QStringLiteral("unpin"), QStringLiteral("push_pin"), QStringLiteral("unpin"));
    else
        actions << action(QStringLiteral("pin"), QStringLiteral("push_pin"), QStringLiteral("pin"));
    if (message.status == MessageStatus::failed)
        actions << action(QStringLiteral("retry"), QStringLiteral("refresh"), QStringLiteral("retry"));
    // A message that failed to decrypt offers neither forward nor save, but can still be replied
    // to, pinned, selected and deleted.
    if (!message.attachments.isEmpty() && !message.decryptFailed)
        actions << action(QStringLiteral("save"), QStringLiteral("download"), QStringLiteral("save_as"));
    actions << action(QStringLiteral("select"), QStringLiteral("check_circle"), QStringLiteral("select"));
    actions << action(QStringLiteral("delete"), QStringLiteral("delete"), QStringLiteral("delete"));
    return actions;
}

QVariantList menuActionMaps(const QList<MenuAction> &actions)
{
    QVariantList maps;
    for (const MenuAction &a : actions)
        maps.append(QVariantMap{{QStringLiteral("key"), a.key}, {QStringLiteral("icon"), a.icon},
                                {QStringLiteral("label"), a.label}});
    return maps;
}
