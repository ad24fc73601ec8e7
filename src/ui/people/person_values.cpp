// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/people/person_values.h"

#include "ui/chat/message_values.h"
#include "ui/format/chat_avatar.h"

namespace person_values {

// Turns users into the value maps that people lists show: row() extends the shared message_values
// map, and rows() applies it to a list in the same order. A user name "ann" gives the handle
// "@ann".
QString handleOf(const UserProfile &user)
{
    return user.username.isEmpty() ? QString() : QLatin1Char('@') + user.username;
}

QVariantMap row(const UserProfile &user)
{
    // The inserts below replace any value already held under the same key.
    QVariantMap values = message_values::fromUser(user);
    values.insert(QStringLiteral("avatar"), QVariant::fromValue(userAvatar(user)));
    values.insert(QStringLiteral("handle"), handleOf(user));
    return values;
}

QVariantList rows(const QList<UserProfile> &users)
{
    QVariantList list;
    list.reserve(users.size());
    for (const UserProfile &user : users)
        list.append(row(user));
    return list;
}

} // namespace person_values
