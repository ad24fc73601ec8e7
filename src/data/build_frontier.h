// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>

class AppDatabase;

// The progress of something built from a table a page of rows at a time (the search index,
// the chats' tails): the rowid up to which it is built, kept in a one-row state table of its
// own, so that a build cut short carries on at the next open. The statements are literals,
// which the statement cache keys on.
struct BuildFrontier
{
    // The frontier of a finished build.
    static constexpr int64_t kComplete = INT64_MAX;

    const char *stateTable; // its name
    const char *readSql;    // selects the frontier
    const char *writeSql;   // sets it from its one parameter
    const char *pageEndSql; // the last rowid of up to ?2 rows past rowid ?1 (NULL when none is left)
    const char *anyRowSql;  // selects a row when the source table has any

    // Unless the file has the state table: in one transaction, create() (which makes it with
    // the frontier at 0), then, when the source table is empty, emptied() and the frontier set
    // to kComplete.
    void install(AppDatabase &db, const std::function<void()> &create,
                 const std::function<void()> &emptied = {}) const;
    int64_t get(AppDatabase &db) const; // 0 when the state table has no row
    void set(AppDatabase &db, int64_t rowid) const;
    // One transaction: prepare(), then build(from, through) over the next page of up to `rows`
    // rows past the frontier, which then moves to its end. True once no row is left.
    bool step(AppDatabase &db, int rows, const std::function<void(int64_t from, int64_t through)> &build,
              const std::function<void()> &prepare = {}) const;
};
