// SPDX-License-Identifier: GPL-3.0-or-later
#include "message_runs.h"

#include "data/models.h"

#include <cstdlib>

// Decides whether two messages belong together by sender and time distance; this form converts the
// dates and hands over to the other.
bool sameRunWithin(const Message &earlier, const Message &later)
{
    return sameRunWithin(earlier, earlier.createdAt.toMSecsSinceEpoch(), later, later.createdAt.toMSecsSinceEpoch());
}

bool sameRunWithin(const Message &earlier, int64_t earlierMs, const Message &later, int64_t laterMs)
{
    // The distance is absolute, so order doesn't matter; 299,999 ms still joins, 300,000 does not.
    return earlier.senderId == later.senderId && std::llabs(laterMs - earlierMs) < 300'000;
}
