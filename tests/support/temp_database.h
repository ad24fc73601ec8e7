// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/database.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A database file in a private temporary folder, removed with the fixture.
// The raw helpers reach the file on their own keyed connection, past AppDatabase, to build
// old-version files and to inspect what AppDatabase left behind.
class TempDatabase
{
public:
    TempDatabase();

    QString path() const { return _path; }
    static QString key(); // a valid key: 64 lower-case hex digits
    static QString otherKey();

    std::unique_ptr<AppDatabase> open(const QString &key = TempDatabase::key()) const;

    // Makes the file at a schema version by running the first `version` migration steps.
    void createAtVersion(int version) const;
    void rawExec(const QString &script) const;
    // The first column of every row of a query, as text.
    QStringList rawColumn(const QString &sql) const;
    int rawUserVersion() const;
    // The names of the tables (or indexes) of the file, sorted, without SQLite's own.
    QStringList rawNames(const QString &type) const;

private:
    QTemporaryDir _dir;
    QString _path;
};
