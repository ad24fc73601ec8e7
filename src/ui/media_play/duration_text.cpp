// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/media_play/duration_text.h"

// Cuts the time to whole seconds and splits those: 3723000 ms gives 3723, so 1 hour, 62 - 60 = 2
// minutes and 3 seconds, "1:02:03"; 59999 ms gives "0:59".
QString formatDuration(int64_t milliseconds)
{
    const int64_t total = milliseconds > 0 ? milliseconds / 1000 : 0;
    const int64_t hours = total / 3600;
    const int64_t minutes = total / 60 - hours * 60;
    const int64_t seconds = total % 60;
    const QString ss = QStringLiteral("%1").arg(seconds, 2, 10, QLatin1Char('0'));
    if (hours == 0)
        return QStringLiteral("%1:%2").arg(minutes).arg(ss);
    return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(ss);
}
