// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <memory>
#include <thread>

struct sqlite3;

// Builds what a file's queries lean on and an older file lacks, on a thread of its own over a
// second connection, one page per transaction, so the UI thread never waits for more than one
// page: first the chats' tails (data/chat_tails.h), then the search index (data/search_index.h),
// whose pieces it then merges, a few pages per transaction.
// Stopping it (or destroying it) interrupts the page in progress; the next start, in this
// process or after the next open, carries on from the frontier stored in the file.
class IndexBuilder
{
public:
    IndexBuilder(QString path, QString key);
    ~IndexBuilder();
    IndexBuilder(const IndexBuilder &) = delete;
    IndexBuilder &operator=(const IndexBuilder &) = delete;

    // Starts the build, first stopping one that runs.
    void start();
    void stop();

    // Chats, and messages, per transaction: a few tens of milliseconds of work.
    static constexpr int kTailPageSize = 200;
    static constexpr int kPageSize = 1000;
    // Index pages merged per transaction once every message is in.
    static constexpr int kMergePages = 200;

private:
    // The worker's connection while it is open, so that stop() can interrupt a long statement.
    struct Running;
    static void run(std::stop_token stop, std::shared_ptr<Running> running, QString path, QString key);

    QString _path;
    QString _key;
    std::shared_ptr<Running> _running;
    std::jthread _thread;
};
