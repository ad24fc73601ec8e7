// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"
#include "ui/format/chat_avatar.h"

#include <QString>
#include <QVariantMap>

#include <optional>

// What an incoming message deserves from the home screen while the program is in front.
namespace notify_decision {

enum class Outcome { nothing, incomingSound, notifySound, notifySoundAndNotice };

struct Inputs
{
    bool notificationsMuted = false;
    bool appResumed = true;
    bool windowFocused = true;
    bool inAppNotifications = true;
    // The message's chat as the repository has it now; none when it is gone.
    std::optional<Chat> chat;
    // The message calls me by name.
    bool mentionsMe = false;
    QString activeChatId;
    QString selectedId;
};

// The steps in their order: muted or not in front, the chat, muted without a mention, the open
// chat, the selected chat, the tone with or without the notice.
Outcome decide(const Message &message, const Inputs &inputs);
// Only the first step: whether the chat need be looked up at all.
bool worthLookingUp(const Inputs &inputs);

// The in-app notice of a message in another chat.
struct Notice
{
    QString chatId;
    QString title;
    QString body;
    ChatAvatar avatar;

    QVariantMap toVariant() const;
};

// A group's title " · " the sender (nothing after the dot for an unknown sender); a direct
// chat's sender, else its chat title. The avatar is the sender's, else the chat's.
Notice noticeFor(const Message &message, const Chat &chat, const std::optional<UserProfile> &sender,
                 const QString &meId);

QString outcomeName(Outcome outcome);

} // namespace notify_decision
