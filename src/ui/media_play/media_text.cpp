// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/media_play/media_text.h"

#include "ui/media_play/duration_text.h"

// Gives QML the same text that the C++ states show.
QString MediaText::duration(qint64 milliseconds)
{
    return formatDuration(milliseconds);
}
