// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// The state one open file shares with the statements made on it. Statements hold it
// by shared pointer, so a statement that outlives close() sees the handle gone and refuses
// to run instead of touching a freed connection.
struct SqliteConnection
{
    sqlite3 *handle = nullptr;
    // Prepared statements that are not in use, by their SQL text.
    std::unordered_map<std::string, std::vector<sqlite3_stmt *>> idle;
    bool inTransaction = false;

    // Finalises the idle statements and closes the handle; statements still in use
    // keep the connection alive inside the library until they are finalised.
    void close();
    // Throws when a library call failed, with the connection's error message.
    void check(int rc) const;
    [[noreturn]] void fail(int rc) const;
    [[noreturn]] static void failClosed();
};
