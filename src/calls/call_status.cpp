// SPDX-License-Identifier: GPL-3.0-or-later
#include "calls/call_status.h"

#include "calls/call.h"
#include "i18n.h"

namespace {

// Turns a call's state into one translated line. callStatus picks the text by state: while active
// it formats the duration afresh with callDurationText on each call, so a caller has to ask again
// to see the time move. An ended call leaves that switch and gets its text from endedText, where
// Hangup and None share the general "call_ended".
QString endedText(CallEnd reason)
{
    switch (reason) {
    case CallEnd::Rejected:
        return tr(QStringLiteral("call_rejected"));
    case CallEnd::Busy:
        return tr(QStringLiteral("call_busy"));
    case CallEnd::Offline:
        return tr(QStringLiteral("call_offline"));
    case CallEnd::NoAnswer:
        return tr(QStringLiteral("call_no_answer"));
    case CallEnd::Failed:
        return tr(QStringLiteral("call_failed"));
    case CallEnd::Forbidden:
        return tr(QStringLiteral("call_forbidden"));
    case CallEnd::Elsewhere:
        return tr(QStringLiteral("call_elsewhere"));
    case CallEnd::Hangup:
    case CallEnd::None:
        break;
    }
    return tr(QStringLiteral("call_ended"));
}

} // namespace

QString callDurationText(int64_t ms)
{
    const int64_t seconds = std::max<int64_t>(0, ms / 1000);
    const int64_t hours = seconds / 3600;
    // The minutes are padded to two digits only behind an hour: 65000 ms gives "1:05", while
    // 3725000 ms is 3725 s, one hour, minute 62 % 60 = 2 and second 5, so "1:02:05". A negative
    // duration was raised to 0 above and reads "0:00".
    const QString minutesAndSeconds =
        QStringLiteral("%1:%2").arg(seconds / 60 % 60, hours > 0 ? 2 : 1, 10, QChar(u'0')).arg(seconds % 60, 2, 10, QChar(u'0'));
    return hours > 0 ? QString::number(hours) + u':' + minutesAndSeconds : minutesAndSeconds;
}

QString callStatus(const Call &call)
{
    switch (call.state()) {
    case CallState::Outgoing:
        return tr(QStringLiteral("call_ringing"));
    case CallState::Incoming:
        return call.video() ? tr(QStringLiteral("call_incoming_video")) : tr(QStringLiteral("call_incoming"));
    case CallState::Connecting:
        return tr(QStringLiteral("call_connecting"));
    case CallState::Active:
        return callDurationText(call.durationMs());
    case CallState::Ended:
        break;
    }
    return endedText(call.reason());
}
