// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace schema {

// The version a fully migrated file carries in its user_version.
inline constexpr int currentVersion = 5;

// The script that takes a file from version - 1 to version (1 to currentVersion).
// Several statements, run as one script inside the step's transaction.
const char *stepScript(int version);

} // namespace schema
