// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/statement.h"

#include <QCoroFwd>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

struct sqlite3;
struct SqliteConnection;
class IndexBuilder;

// One open database file: keyed with SQLCipher, migrated to the current schema, with
// synchronous transactions and the small key/value table "meta".
//
//   auto db = AppDatabase::open(path, key);          // StorageException when it cannot
//   auto st = db->cached("SELECT value FROM meta WHERE key = ?");
//   db->tx([&] { db->setMeta(a, x); db->setMeta(b, y); });
//   db->close();
//
// Use it on one thread only. After close() every call and every statement made on it
// throws StateError. Library failures throw SqliteException.
class AppDatabase
{
public:
    // Creates the folder and the file when missing, keys it (64 lower-case hex digits),
    // sets the connection's pragmas and migrates. Throws StorageException with the codes
    // "open_failed", "bad_key", "unreadable", "newer_schema" or "migration_failed_v<N>".
    // A file whose search index is incomplete gets it built on a thread of its own.
    static std::unique_ptr<AppDatabase> open(const QString &path, const QString &key);
    // One more connection to a file that open() has made ready: keyed, with the same pragmas,
    // but no migration and no background work. For a worker thread, which then owns it: the
    // connection takes no lock of its own, so two threads must never use it at once
    // (sqlite3_interrupt stays safe from any thread).
    static std::unique_ptr<AppDatabase> attach(const QString &path, const QString &key);
    // attach() for this connection's file, to be called later on the worker that owns the new
    // connection. Throws StateError then when this one was not made by open().
    std::function<std::unique_ptr<AppDatabase>()> attacher() const;

    ~AppDatabase();
    AppDatabase(const AppDatabase &) = delete;
    AppDatabase &operator=(const AppDatabase &) = delete;

    // Brings the schema to the current version, one transaction per step; open() calls it.
    void migrate();
    int schemaVersion();

    // Runs the callback inside BEGIN IMMEDIATE ... COMMIT and returns its result. On any
    // exception it rolls back and rethrows that same exception. The callback must be
    // synchronous (a coroutine would let other work run statements inside the transaction),
    // and transactions do not nest: a tx inside a tx throws StateError.
    template <typename F>
    auto tx(F &&callback) -> std::invoke_result_t<F &>
    {
        beginTransaction();
        return endingTransaction(callback);
    }
    // Runs the callback inside one read transaction (BEGIN ... COMMIT), so that its statements
    // read one state of the file; inside a transaction already, it just runs it. The callback must
    // be synchronous, as for tx.
    template <typename F>
    auto read(F &&callback) -> std::invoke_result_t<F &>
    {
        if (!beginRead())
            return callback();
        return endingTransaction(callback);
    }
    bool inTransaction() const;

    std::optional<QString> getMeta(const QString &key);
    void setMeta(const QString &key, const QString &value);

    // A fresh statement, finalised when it is destroyed: for SQL that is built at run time.
    Statement prepare(const QString &sql);
    // A statement from the connection's cache, handed back to it when destroyed (reset,
    // bindings cleared): for fixed SQL that runs often, such as per-row lookups. The same SQL
    // may be in use twice at once (a reader inside another's loop): the second gets its own.
    // The SQL must be one statement.
    Statement cached(const char *sql);
    // Runs a script of one or more statements that take no parameters.
    void exec(const char *script);
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int64_t changes() const;

    // (Re)starts the background build of the chats' tails and the search index (see
    // data/index_builder.h): open() does for a file where either is incomplete, a restore after
    // it reset them.
    void buildIndexesInBackground();

    bool encrypted() const { return _encrypted; }
    bool isOpen() const;
    // The raw connection, for code that needs the library directly; null after close().
    sqlite3 *db() const;
    // Stops a background build (after its current page) and closes the connection; later
    // calls throw StateError. Safe to call twice.
    void close();

private:
    template <typename T>
    struct IsTask : std::false_type { };
    template <typename T>
    struct IsTask<QCoro::Task<T>> : std::true_type { };

    AppDatabase(std::shared_ptr<SqliteConnection> connection, bool encrypted);
    static std::unique_ptr<AppDatabase> connect(const QString &path, const QString &key, const int *busyLimitMs,
                                                int openFlags = 0);
    sqlite3 *live() const;
    Statement makeStatement(const char *sql, int length, bool keep);
    void beginTransaction();
    // BEGIN unless the connection is inside a transaction; whether it began one.
    bool beginRead();
    void commitTransaction();
    void rollbackTransaction() noexcept;
    // Runs the callback inside the transaction just begun: commits after it, rolls back and
    // rethrows on any exception.
    template <typename F>
    auto endingTransaction(F &callback) -> std::invoke_result_t<F &>
    {
        using Result = std::invoke_result_t<F &>;
        static_assert(!IsTask<std::remove_cvref_t<Result>>::value,
                      "a transaction callback must not be a coroutine");
        try {
            if constexpr (std::is_void_v<Result>) {
                callback();
                commitTransaction();
            } else {
                Result result = callback();
                commitTransaction();
                return result;
            }
        } catch (...) {
            rollbackTransaction();
            throw;
        }
    }

    std::shared_ptr<SqliteConnection> _connection;
    bool _encrypted;
    QString _path;
    QString _key;
    std::unique_ptr<IndexBuilder> _indexBuilder;
};
