// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

struct Message;

// The later message continues the earlier one's run when both have one sender and are less than
// five minutes apart; the run also needs one local day, which the list compares itself (a local
// date costs a time-zone lookup, so it takes one per message).
bool sameRunWithin(const Message &earlier, const Message &later);
// The same with the two creation times given in milliseconds since the epoch: for callers that
// keep them, as the conversion from a local time costs a time-zone lookup.
bool sameRunWithin(const Message &earlier, int64_t earlierMs, const Message &later, int64_t laterMs);
