// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "changelog.h"

#include <QList>
#include <QString>

// The changelog entries newer than the version last seen, newest first; an unreadable version
// counts as 0.0.0, so every entry.
QList<ChangelogEntry> whatsNewEntries(const QString &lastSeen);
