// SPDX-License-Identifier: GPL-3.0-or-later
#include "message_runs.h"

#include "data/models.h"

#include <cstdlib>

bool sameDay(const QDateTime &a, const QDateTime &b)
{
    return a.toLocalTime().date() == b.toLocalTime().date();
}

bool sameRun(const Message &earlier, const Message &later)
{
    return earlier.senderId == later.senderId && sameDay(earlier.createdAt, later.createdAt)
           && std::llabs(earlier.createdAt.msecsTo(later.createdAt)) < 300'000;
}
