// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// The person rows of the people screens: the user's fields (as message_values::fromUser gives
// them) plus `avatar` (a ChatAvatar) and `handle` ("@" and the user name, "" without one).
namespace person_values {

QString handleOf(const UserProfile &user);
QVariantMap row(const UserProfile &user);
QVariantList rows(const QList<UserProfile> &users);

} // namespace person_values
