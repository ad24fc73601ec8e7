// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/statement.h"

#include "core/errors.h"
#include "data/connection.h"

#include <sqlite3.h>

#include <cstring>

namespace {

// Statements with the same SQL kept ready at once; more are finalised when returned.
constexpr size_t kIdlePerSql = 4;

} // namespace

// Finalises the idle statements, then closes the handle. Statements still held by callers are not
// in idle, so sqlite3_close_v2 is used: it accepts a connection with live statements and frees it
// after the last is finalised. Clearing handle is what makes live() throw for them and release()
// finalise instead of caching. A second call does nothing.
void SqliteConnection::close()
{
    if (!handle)
        return;
    for (auto &[sql, statements] : idle) {
        for (sqlite3_stmt *stmt : statements)
            sqlite3_finalize(stmt);
    }
    idle.clear();
    sqlite3_close_v2(handle);
    handle = nullptr;
    inTransaction = false;
}

// SQLITE_ROW and SQLITE_DONE are outcomes of a step, not errors, so they pass along with
// SQLITE_OK.
void SqliteConnection::check(int rc) const
{
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
        fail(rc);
}

// With an open handle the code and text come from the connection's last error, so it must be
// called before another library call replaces them. The extended code is more precise than rc: a
// broken unique constraint gives 2067 where the primary code is 19. Without a handle rc itself is
// described.
void SqliteConnection::fail(int rc) const
{
    const int extended = handle ? sqlite3_extended_errcode(handle) : rc;
    const char *message = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
    throw SqliteException(extended, QString::fromUtf8(message));
}

void SqliteConnection::failClosed()
{
    throw StateError(QStringLiteral("the database is closed"));
}

// Takes over stmt: from here on release() either finalises it or returns it to the idle list under
// cacheKey.
Statement::Statement(std::shared_ptr<SqliteConnection> connection, sqlite3_stmt *stmt, std::string cacheKey)
    : _connection(std::move(connection)), _stmt(stmt), _cacheKey(std::move(cacheKey))
{
}

// The source is left with a null _stmt, so its destructor releases nothing and later use of it
// throws StateError through live().
Statement::Statement(Statement &&other) noexcept
    : _connection(std::move(other._connection)),
      _stmt(std::exchange(other._stmt, nullptr)),
      _cacheKey(std::move(other._cacheKey)),
      _stepped(other._stepped)
{
}

Statement &Statement::operator=(Statement &&other) noexcept
{
    if (this != &other) {
        // The old statement has to go back while _connection and _cacheKey still describe it; the
        // next lines overwrite both.
        release();
        _connection = std::move(other._connection);
        _stmt = std::exchange(other._stmt, nullptr);
        _cacheKey = std::move(other._cacheKey);
        _stepped = other._stepped;
    }
    return *this;
}

Statement::~Statement()
{
    release();
}

// Gives the statement up: back to the connection's idle list when it has a cache key and the
// connection is open, otherwise finalised. Does nothing after a move or an earlier release.
void Statement::release()
{
    if (!_stmt)
        return;
    sqlite3_stmt *stmt = std::exchange(_stmt, nullptr);
    // After close() the library keeps the connection as a zombie until this finalize.
    if (!_connection || !_connection->handle || _cacheKey.empty()) {
        sqlite3_finalize(stmt);
        return;
    }
    // An idle statement must hold no read open and carry no values over to its next user; reset
    // alone would keep the bindings.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    auto &ready = _connection->idle[_cacheKey];
    // With four copies of one SQL text already idle, a fifth one returned is finalised.
    if (ready.size() < kIdlePerSql)
        ready.push_back(stmt);
    else
        sqlite3_finalize(stmt);
}

sqlite3_stmt *Statement::live() const
{
    if (!_stmt || !_connection || !_connection->handle)
        SqliteConnection::failClosed();
    return _stmt;
}

// SQLite refuses to bind to a statement that has been stepped and not reset. The reset keeps the
// earlier bindings, so parameters that are not bound again hold their old values.
void Statement::prepareBind()
{
    sqlite3_stmt *stmt = live();
    if (_stepped) {
        sqlite3_reset(stmt);
        _stepped = false;
    }
}

Statement &Statement::bindAt(int position, const QString &value)
{
    prepareBind();
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 dies on return. A
    // position outside the statement's parameters throws through check().
    _connection->check(sqlite3_bind_text64(_stmt, position, utf8.constData(), sqlite3_uint64(utf8.size()),
                                           SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

Statement &Statement::bindAt(int position, const QByteArray &value)
{
    prepareBind();
    // A null QByteArray would bind NULL; an empty blob is still a blob.
    static const char empty = 0;
    const char *data = value.isNull() ? &empty : value.constData();
    _connection->check(sqlite3_bind_blob64(_stmt, position, data, sqlite3_uint64(value.size()), SQLITE_TRANSIENT));
    return *this;
}

Statement &Statement::bindAt(int position, double value)
{
    prepareBind();
    _connection->check(sqlite3_bind_double(_stmt, position, value));
    return *this;
}

Statement &Statement::bindAt(int position, std::nullptr_t)
{
    prepareBind();
    _connection->check(sqlite3_bind_null(_stmt, position));
    return *this;
}

Statement &Statement::bindInt64(int position, int64_t value)
{
    prepareBind();
    _connection->check(sqlite3_bind_int64(_stmt, position, sqlite3_int64(value)));
    return *this;
}

bool Statement::next()
{
    sqlite3_stmt *stmt = live();
    // Set before the step, so that a bind after a returned row knows it must reset first.
    _stepped = true;
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE) {
        // Done: reset at once so that a finished read holds no snapshot open.
        sqlite3_reset(stmt);
        _stepped = false;
        return false;
    }
    // Take the message before reset, which may replace it.
    const SqliteException error(sqlite3_extended_errcode(_connection->handle),
                                QString::fromUtf8(sqlite3_errmsg(_connection->handle)));
    // A failed statement is reset too, so it can be bound and run again after the exception.
    sqlite3_reset(stmt);
    _stepped = false;
    throw error;
}

void Statement::run()
{
    while (next()) { }
}

// Unlike the reset in prepareBind(), this drops the bindings as well: a parameter not bound again
// reads as NULL.
void Statement::reset()
{
    sqlite3_stmt *stmt = live();
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    _stepped = false;
}

int Statement::columnCount() const
{
    return sqlite3_column_count(live());
}

QString Statement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(live(), column));
}

// Compares names one by one, case-sensitively, on each call; in a long loop, look the index up
// once beforehand. If two columns share a name, the first wins.
int Statement::columnIndex(const char *name) const
{
    sqlite3_stmt *stmt = live();
    const int count = sqlite3_column_count(stmt);
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(sqlite3_column_name(stmt, i), name) == 0)
            return i;
    }
    throw ArgumentError(QStringLiteral("no column named ") + QString::fromUtf8(name));
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(live(), column) == SQLITE_NULL;
}

// SQLite converts what is stored: NULL reads as 0, so use optInt64() or isNull() where the
// difference matters.
int64_t Statement::int64(int column) const
{
    return sqlite3_column_int64(live(), column);
}

double Statement::real(int column) const
{
    return sqlite3_column_double(live(), column);
}

QString Statement::text(int column) const
{
    sqlite3_stmt *stmt = live();
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    // A null pointer is how SQLite reports NULL here; empty text comes back as a valid pointer
    // with length 0.
    if (!data)
        return QStringLiteral("");
    // The length is asked for after sqlite3_column_text, which may convert the value and so change
    // its size. Passing it keeps text with embedded zero bytes whole.
    return QString::fromUtf8(data, sqlite3_column_bytes(stmt, column));
}

QByteArray Statement::utf8View(int column) const
{
    sqlite3_stmt *stmt = live();
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    return data ? QByteArray::fromRawData(data, sqlite3_column_bytes(stmt, column)) : QByteArray();
}

std::optional<QString> Statement::optText(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return text(column);
}

std::optional<int64_t> Statement::optInt64(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return int64(column);
}

QByteArray Statement::blob(int column) const
{
    sqlite3_stmt *stmt = live();
    const void *data = sqlite3_column_blob(stmt, column);
    // SQLite returns a null pointer for a zero-length blob as well as for NULL, so both give an
    // empty, non-null array here.
    if (!data)
        return QByteArray("");
    return QByteArray(static_cast<const char *>(data), sqlite3_column_bytes(stmt, column));
}

// The type is read before any accessor runs, since a conversion could make it meaningless. This
// also tells NULL, an invalid QVariant, from an empty blob, which blob() alone cannot.
QVariant Statement::value(int column) const
{
    switch (sqlite3_column_type(live(), column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(int64(column)));
    case SQLITE_FLOAT:
        return QVariant(real(column));
    case SQLITE_TEXT:
        return QVariant(text(column));
    case SQLITE_BLOB:
        return QVariant(blob(column));
    default:
        return QVariant();
    }
}
