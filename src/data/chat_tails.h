// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

class AppDatabase;

// Each chat's tail as the chat list shows it to a viewer who has hidden nothing: its last
// message that is not deleted (with whether it has attachments and reactions) and its highest
// sequence number, kept in one small table. A whole chat list read from it decrypts a few
// hundred pages instead of two for every chat (the index's end and the message's row).
//
// Like the search index it is no versioned step: a file keeps its schema version, and one that
// lacks the table gets it filled in pages of chats, in the background. Triggers on messages,
// attachments, reactions and chats keep every chat up to the build frontier in step (all chats
// once the build is done); each works out the chat's tail again from the messages.
namespace chat_tails {

// The frontier of a finished build.
inline constexpr int64_t kComplete = INT64_MAX;

// Creates the table, its triggers and its state when the file lacks them. A file without
// messages has nothing to fill: it starts complete. One transaction; quick.
void install(AppDatabase &db);
// Whether every chat's tail is kept, so that the chat list may read them.
bool complete(AppDatabase &db);
// The chat rowid up to which tails are kept (kComplete when all are).
int64_t frontier(AppDatabase &db);
// Fills the tails of up to `chats` more chats in one transaction; true once all are kept.
bool buildStep(AppDatabase &db, int chats);
// Empties the table and restarts the build, so that rewriting every chat and message (a
// restore) makes no tail work per row. Call inside the transaction that rewrites them.
void reset(AppDatabase &db);

} // namespace chat_tails
