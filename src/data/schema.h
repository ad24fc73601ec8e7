// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace schema {

// The version a fully migrated file carries in its user_version.
inline constexpr int currentVersion = 5;

// The script that takes a file from version - 1 to version (1 to currentVersion).
// Several statements, run as one script inside the step's transaction.
const char *stepScript(int version);

// Indexes that only speed up reads (the chat list's unread counts, message search). They are
// not part of any versioned step: open() makes them once on a file that lacks them, which
// leaves the schema version, and so backups and older readers, as they are.
inline constexpr const char *kQueryIndexProbe = "messages_text";
const char *queryIndexesScript();

} // namespace schema
