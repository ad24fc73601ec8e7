// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>

struct Message;

// Both times fall on one local calendar day.
bool sameDay(const QDateTime &a, const QDateTime &b);
// The later message continues the earlier one's run: one sender, one local day, and less than
// five minutes apart.
bool sameRun(const Message &earlier, const Message &later);
