// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <memory>
#include <thread>

struct sqlite3;

// Builds the search index of one file on a thread of its own, over a second connection, a
// page of messages per transaction, so the UI thread never waits for more than one page; then
// merges the pieces the build made, a few pages per transaction.
// Stopping it (or destroying it) interrupts the page in progress; the next start, in this
// process or after the next open, carries on from the frontier stored in the file.
class SearchIndexBuilder
{
public:
    SearchIndexBuilder(QString path, QString key);
    ~SearchIndexBuilder();
    SearchIndexBuilder(const SearchIndexBuilder &) = delete;
    SearchIndexBuilder &operator=(const SearchIndexBuilder &) = delete;

    // Starts the build, first stopping one that runs.
    void start();
    void stop();

    // Messages per transaction: a few tens of milliseconds of work.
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
