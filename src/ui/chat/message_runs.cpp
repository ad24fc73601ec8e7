// SPDX-License-Identifier: GPL-3.0-or-later
#include "message_runs.h"

#include "data/models.h"

#include <cstdlib>

bool sameRunWithin(const Message &earlier, const Message &later)
{
    return earlier.senderId == later.senderId && std::llabs(earlier.createdAt.msecsTo(later.createdAt)) < 300'000;
}
