// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

struct Message;
struct UserProfile;

// What a message toast says, and whether a message calls me by name.
namespace notification_text {

// One line: line breaks become spaces; the first attachment gives a label in front.
QString messageText(const Message &message);
// "@name" in any letter case, not inside a word and not the start of a longer name.
bool mentions(const Message &message, const UserProfile &me);
// The toast id of a chat: the same in every run, below 2^31.
int toastId(const QString &chatId);

} // namespace notification_text
