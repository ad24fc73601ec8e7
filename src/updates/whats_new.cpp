// SPDX-License-Identifier: GPL-3.0-or-later
#include "updates/whats_new.h"

#include "config.h"

// Filters the changelog by version comparison and keeps its order; an entry equal to lastSeen is
// left out.
QList<ChangelogEntry> whatsNewEntries(const QString &lastSeen)
{
    QList<ChangelogEntry> newer;
    for (const ChangelogEntry &entry : changelogEntries()) {
        if (compareVersions(entry.v, lastSeen) > 0)
            newer << entry;
    }
    return newer;
}
