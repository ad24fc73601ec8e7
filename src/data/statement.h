// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3_stmt;
struct SqliteConnection;

// One prepared statement, made by AppDatabase::prepare or AppDatabase::cached.
//
//   auto st = db.cached("SELECT name FROM users WHERE id = ?");
//   st.bind(userId);
//   while (st.next())
//       names << st.text("name");
//
// Parameters are positional ("?"), counted from 1. A null QString binds the empty text;
// NULL comes from nullptr or an empty std::optional. Columns are read by index (from 0) or by
// name. Binding again after stepping starts the statement over with the new values.
// Library failures throw SqliteException; any use after the database closed throws StateError.
class Statement
{
public:
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    ~Statement();

    // Binds the values to the parameters 1, 2, 3, ...
    template <typename... Values>
    Statement &bind(const Values &...values)
    {
        int position = 0;
        (bindAt(++position, values), ...);
        return *this;
    }

    Statement &bindAt(int position, const QString &value);
    Statement &bindAt(int position, const QByteArray &value); // a blob
    Statement &bindAt(int position, double value);
    Statement &bindAt(int position, bool value) { return bindInt64(position, value ? 1 : 0); }
    Statement &bindAt(int position, std::nullptr_t);
    Statement &bindAt(int position, std::nullopt_t) { return bindAt(position, nullptr); }
    Statement &bindAt(int position, const char *) = delete; // would bind as bool: use QStringLiteral
    template <std::integral T>
    Statement &bindAt(int position, T value) { return bindInt64(position, static_cast<int64_t>(value)); }
    template <typename T>
    Statement &bindAt(int position, const std::optional<T> &value)
    {
        return value ? bindAt(position, *value) : bindAt(position, nullptr);
    }

    // Steps to the next row: true while there is one; false when done (and the statement is reset).
    bool next();
    // Runs the statement to its end, ignoring any rows.
    void run();
    // Starts over and clears the bindings.
    void reset();

    int columnCount() const;
    QString columnName(int column) const;
    // The index of a column by its name; ArgumentError when the result has no such column.
    int columnIndex(const char *name) const;

    bool isNull(int column) const;
    int64_t int64(int column) const;
    double real(int column) const;
    QString text(int column) const; // NULL reads as the empty text
    std::optional<QString> optText(int column) const;
    std::optional<int64_t> optInt64(int column) const;
    QByteArray blob(int column) const;
    // A text column's UTF-8 bytes without a copy, for lookups in tight loops: valid only until
    // the statement steps, resets or reads the column in another form.
    QByteArray utf8View(int column) const;
    // The stored value as it is: null, qlonglong, double, QString or QByteArray.
    QVariant value(int column) const;

    bool isNull(const char *name) const { return isNull(columnIndex(name)); }
    int64_t int64(const char *name) const { return int64(columnIndex(name)); }
    double real(const char *name) const { return real(columnIndex(name)); }
    QString text(const char *name) const { return text(columnIndex(name)); }
    std::optional<QString> optText(const char *name) const { return optText(columnIndex(name)); }
    std::optional<int64_t> optInt64(const char *name) const { return optInt64(columnIndex(name)); }
    QByteArray blob(const char *name) const { return blob(columnIndex(name)); }
    QVariant value(const char *name) const { return value(columnIndex(name)); }

private:
    friend class AppDatabase;
    Statement(std::shared_ptr<SqliteConnection> connection, sqlite3_stmt *stmt, std::string cacheKey);

    Statement &bindInt64(int position, int64_t value);
    sqlite3_stmt *live() const; // the statement, or StateError when the database closed
    void prepareBind();
    void release();

    std::shared_ptr<SqliteConnection> _connection;
    sqlite3_stmt *_stmt = nullptr;
    std::string _cacheKey; // empty: not cached, finalised when done
    bool _stepped = false;
};
