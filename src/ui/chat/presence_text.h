// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>

struct Presence;

// "online", or the last-seen text of a presence, translated; days are calendar days of local
// time, so the day after a clock change still says "yesterday".
QString presenceText(const Presence &presence, const QDateTime &now);
