// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QStringList>

#include <cstdint>
#include <optional>

class AppDatabase;

// Which chats changed, for caches of what a chat list shows. One feed per connection, made on
// first use: TEMP triggers (nothing is written into the file) report every write to the tables
// a chat list reads, by chat, through a function of the connection; a commit by another
// connection counts as a change of every chat. Changes only count up: a rolled-back write
// still counts, which costs a reader a needless refresh and never a stale row.
class ChatChangeFeed
{
public:
    // The connection's feed, made on first use. None inside a transaction: what a cache read
    // there might keep, a rollback could take back (and the triggers with it, when made there).
    static ChatChangeFeed *of(AppDatabase &db);

    // Takes in commits by other connections; call before reading.
    void poll(AppDatabase &db);
    // Counts every change; a reader keeps the value it has caught up with.
    uint64_t serial() const { return _serial; }
    // The chats changed after `since`; none when any chat may have.
    std::optional<QStringList> changedSince(uint64_t since) const;

    // Called by the triggers.
    void chatChanged(const QByteArray &chatId);
    void everythingChanged();

private:
    ChatChangeFeed() = default;

    bool _ready = false; // every trigger made
    uint64_t _serial = 0;
    uint64_t _everything = 0;
    std::optional<int64_t> _dataVersion;
    QHash<QByteArray, uint64_t> _chats; // the serial of each chat's latest change
};
