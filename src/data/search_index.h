// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>

class AppDatabase;

// The full-text index of message texts: an FTS5 table over messages.text_lower with the
// trigram tokenizer, so that a MATCH on a quoted text of three or more characters finds
// exactly the rows a LIKE '%text%' finds. Like the query indexes it is no versioned step: a
// file keeps its schema version, and one that lacks the index gets it built in pages.
//
// Triggers keep it in step with messages for every row up to the build frontier (all rows
// once the build is done), so rows the build has not reached cost nothing when written and
// are picked up by a later step.
namespace search_index {

// The frontier of a finished index.
inline constexpr int64_t kComplete = INT64_MAX;

// Creates the index, its triggers and its state when the file lacks them. A file without
// messages has nothing to build: its index starts complete. One transaction; quick.
void install(AppDatabase &db);
// Whether every message is in the index, so that search may use it.
bool complete(AppDatabase &db);
// The rowid up to which messages are indexed (kComplete when all are).
int64_t frontier(AppDatabase &db);
// Indexes up to pageSize more messages in one transaction; true once the index is complete.
bool buildStep(AppDatabase &db, int pageSize);
// Merges up to `pages` pages of the index's segments in one transaction; true once nothing is
// left to merge. A build leaves one small segment per page, which later writes would otherwise
// pay to merge, message by message.
bool mergeStep(AppDatabase &db, int pages);
// Empties the index and restarts its build from the first message, so that rewriting the
// whole messages table (a restore) fires no index work per row. Call inside the transaction
// that rewrites it.
void reset(AppDatabase &db);
// The quoted MATCH query for a text: the trigram tokenizer takes it as one phrase.
QString matchQuery(const QString &text);
// A MATCH query that finds every message whose text holds `text` (of three characters or more)
// and possibly some that do not, so the caller tests the text too (LIKE). From six characters
// on it is a NEAR group of every third trigram and the last one: a phrase reads the lists of
// all its trigrams (nine for "the meeting"), the group only of these (four), and every
// occurrence of the text puts them within the group's distance.
QString candidateQuery(const QString &text);

} // namespace search_index
