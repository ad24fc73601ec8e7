// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/database.h"

#include "core/errors.h"
#include "data/chat_tails.h"
#include "data/connection.h"
#include "data/index_builder.h"
#include "data/schema.h"
#include "data/search_index.h"

#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <thread>

#include <sqlite3.h>

namespace {

StorageException storageError(const char *code)
{
    return StorageException(QString::fromLatin1(code));
}

bool isRawKey(const QString &key)
{
    if (key.size() != 64)
        return false;
    for (const QChar c : key) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

// The first column of the first row as text, or nullopt when the statement gives no row.
std::optional<QString> firstText(AppDatabase &db, const char *sql)
{
    Statement st = db.prepare(QString::fromUtf8(sql));
    if (!st.next())
        return std::nullopt;
    return st.optText(0);
}

// Once per file; on a long history this takes seconds.
void addQueryIndexes(AppDatabase &db)
{
    Statement probe = db.cached("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?");
    probe.bind(QString::fromLatin1(schema::kQueryIndexProbe));
    if (probe.next()) {
        probe.reset();
        return;
    }
    db.exec("BEGIN IMMEDIATE");
    try {
        db.exec(schema::queryIndexesScript());
        db.exec("COMMIT");
    } catch (...) {
        sqlite3_exec(db.db(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// The library's own busy timeout sleeps whole seconds in this build (no usleep): poll every
// millisecond instead, so a writer gets the lock soon after the index build's page ends.
int waitWhileBusy(void *limitMs, int attempts)
{
    if (attempts >= *static_cast<const int *>(limitMs))
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
}

// How long a statement waits for the other connection's transaction: the UI thread waits out
// one page of the index build; the build waits for the UI thread's transactions, retrying
// after that.
const int kUiBusyLimitMs = 10'000;
const int kWorkerBusyLimitMs = 1'000;

} // namespace

AppDatabase::AppDatabase(std::shared_ptr<SqliteConnection> connection, bool encrypted)
    : _connection(std::move(connection)), _encrypted(encrypted)
{
}

AppDatabase::~AppDatabase()
{
    close();
}

std::unique_ptr<AppDatabase> AppDatabase::open(const QString &path, const QString &key)
{
    std::unique_ptr<AppDatabase> db = connect(path, key, &kUiBusyLimitMs);
    try {
        db->migrate();
        addQueryIndexes(*db);
        search_index::install(*db);
        chat_tails::install(*db);
    } catch (const StorageException &) {
        throw;
    } catch (...) {
        throw storageError("unreadable");
    }
    db->_path = QFileInfo(path).absoluteFilePath();
    db->_key = key;
    if (!search_index::complete(*db) || !chat_tails::complete(*db))
        db->buildIndexesInBackground();
    return db;
}

std::unique_ptr<AppDatabase> AppDatabase::attach(const QString &path, const QString &key)
{
    // Without the library's lock around every call: a whole chat list read makes hundreds of
    // thousands of them, and the worker that owns the connection is its only user.
    return connect(path, key, &kWorkerBusyLimitMs, SQLITE_OPEN_NOMUTEX);
}

std::function<std::unique_ptr<AppDatabase>()> AppDatabase::attacher() const
{
    return [path = _path, key = _key] {
        if (path.isEmpty())
            throw StateError(QStringLiteral("no file to attach to"));
        return attach(path, key);
    };
}

std::unique_ptr<AppDatabase> AppDatabase::connect(const QString &path, const QString &key, const int *busyLimitMs,
                                                  int openFlags)
{
    const QFileInfo file(path);
    if (path.isEmpty() || !QDir().mkpath(file.absolutePath()))
        throw storageError("open_failed");

    auto connection = std::make_shared<SqliteConnection>();
    const int rc = sqlite3_open_v2(QFile::encodeName(file.absoluteFilePath()).constData(), &connection->handle,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | openFlags, nullptr);
    if (rc != SQLITE_OK) {
        connection->close();
        throw storageError("open_failed");
    }

    // Until the database object exists the connection is ours to close on failure.
    std::unique_ptr<AppDatabase> db;
    try {
        AppDatabase probe(connection, false);
        const std::optional<QString> cipher = firstText(probe, "PRAGMA cipher_version");
        const bool encrypted = cipher && !cipher->isEmpty();
        if (encrypted) {
            if (!isRawKey(key))
                throw storageError("bad_key");
            // The library would otherwise write its own error lines to stderr on a wrong key.
            probe.exec("PRAGMA cipher_log_level = NONE");
            const QByteArray pragma = "PRAGMA key = \"x'" + key.toLatin1() + "'\"";
            probe.exec(pragma.constData());
        }
        probe.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master")).run();
        probe.exec("PRAGMA foreign_keys = ON");
        probe.exec("PRAGMA journal_mode = WAL");
        probe.exec("PRAGMA secure_delete = ON");
        // Up to 64 MiB of decrypted pages (the default is 2 MiB): enough for the chat list's
        // working set of a heavy history, so it is not read and decrypted again on every call;
        // memory a desktop client can spare, taken only as pages are read.
        probe.exec("PRAGMA cache_size = -65536");
        sqlite3_busy_handler(connection->handle, &waitWhileBusy, const_cast<int *>(busyLimitMs));
        probe._connection.reset(); // hand the connection on without closing it

        db.reset(new AppDatabase(connection, encrypted));
        return db;
    } catch (const StorageException &) {
        connection->close();
        throw;
    } catch (...) {
        connection->close();
        throw storageError("unreadable");
    }
}

void AppDatabase::migrate()
{
    int version = schemaVersion();
    if (version > schema::currentVersion)
        throw storageError("newer_schema");
    while (version < schema::currentVersion) {
        const int target = version + 1;
        // A failing BEGIN is not a failed step: open() reports it as unreadable.
        exec("BEGIN IMMEDIATE");
        try {
            exec(schema::stepScript(target));
            exec(QByteArray("PRAGMA user_version = " + QByteArray::number(target) + ";").constData());
            exec("COMMIT");
        } catch (...) {
            sqlite3_exec(live(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw StorageException(QStringLiteral("migration_failed_v%1").arg(target));
        }
        version = target;
    }
}

int AppDatabase::schemaVersion()
{
    Statement st = prepare(QStringLiteral("PRAGMA user_version"));
    return st.next() ? int(st.int64(0)) : 0;
}

bool AppDatabase::inTransaction() const
{
    return _connection && _connection->inTransaction;
}

void AppDatabase::beginTransaction()
{
    live();
    if (_connection->inTransaction)
        throw StateError(QStringLiteral("transactions do not nest"));
    exec("BEGIN IMMEDIATE");
    _connection->inTransaction = true;
}

bool AppDatabase::beginRead()
{
    sqlite3 *handle = live();
    if (_connection->inTransaction || sqlite3_get_autocommit(handle) == 0)
        return false;
    exec("BEGIN");
    return true;
}

void AppDatabase::commitTransaction()
{
    exec("COMMIT");
    _connection->inTransaction = false;
}

void AppDatabase::rollbackTransaction() noexcept
{
    if (!_connection || !_connection->handle)
        return;
    // Its own failure (e.g. the library already rolled back) must not hide the original error.
    sqlite3_exec(_connection->handle, "ROLLBACK", nullptr, nullptr, nullptr);
    _connection->inTransaction = false;
}

std::optional<QString> AppDatabase::getMeta(const QString &key)
{
    Statement st = cached("SELECT value FROM meta WHERE key = ?");
    st.bind(key);
    if (!st.next())
        return std::nullopt;
    return st.text(0);
}

void AppDatabase::setMeta(const QString &key, const QString &value)
{
    cached("INSERT INTO meta (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET value = excluded.value")
        .bind(key, value)
        .run();
}

Statement AppDatabase::prepare(const QString &sql)
{
    const QByteArray utf8 = sql.toUtf8();
    return makeStatement(utf8.constData(), int(utf8.size()), false);
}

Statement AppDatabase::cached(const char *sql)
{
    live();
    auto found = _connection->idle.find(sql);
    if (found != _connection->idle.end() && !found->second.empty()) {
        sqlite3_stmt *stmt = found->second.back();
        found->second.pop_back();
        return Statement(_connection, stmt, found->first);
    }
    return makeStatement(sql, -1, true);
}

Statement AppDatabase::makeStatement(const char *sql, int length, bool keep)
{
    sqlite3 *handle = live();
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v3(handle, sql, length, keep ? SQLITE_PREPARE_PERSISTENT : 0, &stmt, &tail);
    if (rc != SQLITE_OK)
        _connection->fail(rc);
    if (!stmt)
        throw ArgumentError(QStringLiteral("empty statement"));
    Statement statement(_connection, stmt, keep ? std::string(sql) : std::string());
    // A second statement would be silently ignored; scripts go through exec().
    const char *end = length < 0 ? nullptr : sql + length;
    for (const char *p = tail; p && *p && p != end; ++p) {
        if (!QChar::isSpace(uchar(*p)) && *p != ';')
            throw ArgumentError(QStringLiteral("more than one statement: use exec()"));
    }
    return statement;
}

void AppDatabase::exec(const char *script)
{
    sqlite3 *handle = live();
    char *message = nullptr;
    const int rc = sqlite3_exec(handle, script, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : sqlite3_errstr(rc));
        sqlite3_free(message);
        throw SqliteException(sqlite3_extended_errcode(handle), text);
    }
}

int64_t AppDatabase::changes() const
{
    return sqlite3_changes64(live());
}

bool AppDatabase::isOpen() const
{
    return _connection && _connection->handle;
}

sqlite3 *AppDatabase::db() const
{
    return _connection ? _connection->handle : nullptr;
}

void AppDatabase::buildIndexesInBackground()
{
    live();
    if (!_indexBuilder)
        _indexBuilder = std::make_unique<IndexBuilder>(_path, _key);
    _indexBuilder->start();
}

void AppDatabase::close()
{
    _indexBuilder.reset();
    if (_connection)
        _connection->close();
}

sqlite3 *AppDatabase::live() const
{
    if (!isOpen())
        SqliteConnection::failClosed();
    return _connection->handle;
}
