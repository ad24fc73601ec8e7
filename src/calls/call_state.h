// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

namespace calls {
Q_NAMESPACE

// In this order: the overlay and the tests compare them.
enum class CallState { Outgoing, Incoming, Connecting, Active, Ended };
Q_ENUM_NS(CallState)

// Only ever compared; never stored or sent.
enum class CallEnd { None, Hangup, Rejected, Busy, Offline, NoAnswer, Failed, Forbidden, Elsewhere };
Q_ENUM_NS(CallEnd)

} // namespace calls

using calls::CallEnd;
using calls::CallState;
