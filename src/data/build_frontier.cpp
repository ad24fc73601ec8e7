// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/build_frontier.h"

#include "data/database.h"

// Runs a resumable page-by-page build whose whole saved state is one rowid, read by get and
// written by set. install must come first, since step relies on the table it makes; step is then
// repeated until it returns true. Each page and its new frontier belong to one transaction, so the
// frontier does not get ahead of the rows built.
void BuildFrontier::install(AppDatabase &db, const std::function<void()> &create,
                            const std::function<void()> &emptied) const
{
    Statement probe = db.cached("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    probe.bind(QString::fromLatin1(stateTable));
    const bool installed = probe.next();
    probe.reset();
    if (installed)
        return;
    db.tx([&] {
        create();
        Statement any = db.cached(anyRowSql);
        const bool empty = !any.next();
        any.reset();
        if (empty) {
            if (emptied)
                emptied();
            set(db, kComplete);
        }
    });
}

int64_t BuildFrontier::get(AppDatabase &db) const
{
    Statement row = db.cached(readSql);
    if (!row.next())
        return 0;
    const int64_t through = row.int64(0);
    row.reset();
    return through;
}

void BuildFrontier::set(AppDatabase &db, int64_t rowid) const
{
    db.cached(writeSql).bind(rowid).run();
}

bool BuildFrontier::step(AppDatabase &db, int rows, const std::function<void(int64_t from, int64_t through)> &build,
                         const std::function<void()> &prepare) const
{
    return db.tx([&] {
        const int64_t from = get(db);
        if (from == kComplete)
            return true;
        if (prepare)
            prepare();
        // Rowids may have gaps: from 40 with rows 2, if 45, 90 and 91 are left, the page ends at
        // 90. A NULL end means the source is used up.
        Statement last = db.cached(pageEndSql);
        last.bind(from, rows);
        last.next();
        const std::optional<int64_t> through = last.optInt64(0);
        last.reset();
        if (!through) {
            set(db, kComplete);
            return true;
        }
        build(from, *through);
        set(db, *through);
        return false;
    });
}
