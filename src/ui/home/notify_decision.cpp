// SPDX-License-Identifier: GPL-3.0-or-later
#include "notify_decision.h"


namespace notify_decision {

// Decides from plain values what an incoming message sets off, and builds the notice shown for it;
// waiting and playing are left to the caller. worthLookingUp() reads three flags only, so it can
// be asked before the chat is fetched, and decide() repeats it as its first step.
bool worthLookingUp(const Inputs &inputs)
{
    return !inputs.notificationsMuted && inputs.appResumed && inputs.windowFocused;
}

Outcome decide(const Message &message, const Inputs &inputs)
{
    if (!worthLookingUp(inputs) || !inputs.chat)
        return Outcome::nothing;
    // A mention gets through a muted chat, but not through notificationsMuted, which has already
    // ended the decision above.
    if (inputs.chat->muted && !inputs.mentionsMe)
        return Outcome::nothing;
    // The open chat in either layout: the phone's page sets activeChatId, the pane selectedId.
    if (!inputs.activeChatId.isEmpty() && message.chatId == inputs.activeChatId)
        return Outcome::incomingSound;
    // An empty id means no chat is selected and must not count as a match.
    if (!inputs.selectedId.isEmpty() && message.chatId == inputs.selectedId)
        return Outcome::incomingSound;
    // Turning in-app notifications off takes away the notice, not the sound.
    return inputs.inAppNotifications ? Outcome::notifySoundAndNotice : Outcome::notifySound;
}

Notice noticeFor(const Message &message, const Chat &chat, const std::optional<UserProfile> &sender,
                 const QString &meId)
{
    Notice notice;
    notice.chatId = message.chatId;
    notice.body = message.preview();
    notice.avatar = sender ? userAvatar(*sender) : chatAvatar(chat, meId);
    // Group "Team" and sender "Ana" give "Team · Ana".
    if (chat.type == ChatType::group)
        notice.title = chat.title + QStringLiteral(" · ") + (sender ? sender->displayName : QString());
    else
        notice.title = sender ? sender->displayName : chatTitle(chat, meId);
    return notice;
}

QVariantMap Notice::toVariant() const
{
    return {
        {QStringLiteral("chatId"), chatId},
        {QStringLiteral("title"), title},
        {QStringLiteral("body"), body},
        {QStringLiteral("avatar"), QVariant::fromValue(avatar)},
    };
}

QString outcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::incomingSound:
        return QStringLiteral("incoming");
    case Outcome::notifySound:
        return QStringLiteral("notify");
    case Outcome::notifySoundAndNotice:
        return QStringLiteral("notify+notice");
    case Outcome::nothing:
        break;
    }
    return QStringLiteral("nothing");
}

} // namespace notify_decision
