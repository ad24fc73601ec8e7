// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>

class Call;

// The status line of a call as the overlay shows it: ringing, incoming, connecting, the running
// time while active, or why it ended; translated.
QString callStatus(const Call &call);

// "m:ss", from one hour on "h:mm:ss".
QString callDurationText(int64_t ms);
