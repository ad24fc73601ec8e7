// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

class AppDatabase;

namespace bench {

// How big the generated data is: `full` is the heavy user, `tiny` a smoke run that only shows
// the benchmarks still build and run.
struct Scale
{
    const char *name;
    int users;
    int chats;
    int messages;
    int bigChatMessages; // in chat 0, a group of maxGroup members
    int maxGroup;
    int devices;         // peer devices of the online account
    int64_t fileBytes;   // one attachment file through FileCipher
    int backupMessages;
    int64_t backupFileBytes;
};

bool selectScale(const char *name); // "tiny" or "full"; false for anything else
const Scale &scale();

// The viewer for whom chats are listed, a member of every chat, and the query that search
// benchmarks look for (a word in about one message in two thousand).
inline const QString me = QStringLiteral("u00000");
inline const QString rareWord = QStringLiteral("zephyr");
QString chatId(int index);  // chat 0 holds bigChatMessages
QString databaseKey();

// The path of the generated workspace for the current scale, made on first use and kept under
// the build folder: a later run reuses it while the generator's version is unchanged.
QString workspacePath();
std::unique_ptr<AppDatabase> openWorkspace();

// A folder under the build tree for a benchmark's scratch files; emptied on each call.
QString scratchDir(const QString &name);

} // namespace bench
