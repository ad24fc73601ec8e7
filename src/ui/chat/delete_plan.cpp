// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chat/delete_plan.h"

#include "i18n.h"

// Decides whether a message may be deleted for everyone and builds the delete dialog's content
// from that. planDelete puts the question to canDeleteForAll for the messages, and a single
// refusal hides the checkbox. toMap then turns the finished plan into the keyed map given to the
// dialog.
bool canDeleteForAll(const std::optional<Chat> &chat, const Message &message, const QString &meId)
{
    if (!chat)
        return false;
    if (message.senderId == meId)
        return true;
    if (chat->type != ChatType::group)
        return false;
    // A viewer missing from the member list gets no right over other people's messages.
    const std::optional<ChatMember> me = chat->member(meId);
    return me && me->isAdmin();
}

QVariantMap DeletePlan::toMap() const
{
    return {{QStringLiteral("title"), title},
            {QStringLiteral("text"), text},
            {QStringLiteral("checkboxVisible"), checkboxVisible},
            {QStringLiteral("checkboxLabel"), checkboxLabel},
            {QStringLiteral("forEveryoneDefault"), forEveryoneDefault}};
}

DeletePlan planDelete(const Chat &chat, const QList<Message> &messages, const QString &meId)
{
    const bool saved = chat.isSaved(meId);
    const std::optional<Chat> loaded = chat;
    // all_of is true for an empty list, so a caller with no messages has to stop before this.
    const bool canAll = std::all_of(messages.cbegin(), messages.cend(),
                                    [&](const Message &m) { return canDeleteForAll(loaded, m, meId); });
    const int n = int(messages.size());
    DeletePlan plan;
    plan.title = n == 1 ? ::tr(QStringLiteral("delete_message_q"))
                        : ::tr(QStringLiteral("delete_messages_q"), {{QStringLiteral("n"), n}});
    plan.text = ::tr(n == 1 ? QStringLiteral("delete_message_sure") : QStringLiteral("delete_messages_sure"));
    plan.forEveryoneDefault = saved;
    plan.checkboxVisible = canAll && !saved;
    if (plan.checkboxVisible) {
        const std::optional<UserProfile> peer = chat.peer(meId);
        // A direct chat with a known peer names that person; a group, or a direct chat without a
        // peer, gets the general label.
        plan.checkboxLabel = chat.type == ChatType::direct && peer
                                 ? ::tr(QStringLiteral("delete_also_for"), {{QStringLiteral("name"), peer->displayName}})
                                 : ::tr(QStringLiteral("delete_for_everyone"));
    }
    return plan;
}
