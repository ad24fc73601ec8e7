// SPDX-License-Identifier: GPL-3.0-or-later
#include "temp_database.h"

#include "data/schema.h"

#include <QFile>

#include <sqlite3.h>

#include <stdexcept>

namespace {

// A keyed connection of its own, closed at the end of the scope.
class RawConnection
{
public:
    explicit RawConnection(const QString &path)
    {
        if (sqlite3_open(QFile::encodeName(path).constData(), &_db) != SQLITE_OK)
            fail();
        // The x'...' form passes the 64 hex digits as a raw 32-byte key instead of a passphrase.
        // It must run before any statement that touches the file's content.
        exec(QStringLiteral("PRAGMA key = \"x'%1'\"").arg(TempDatabase::key()));
    }
    ~RawConnection() { sqlite3_close(_db); }

    void exec(const QString &script)
    {
        if (sqlite3_exec(_db, script.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail();
    }
    QStringList column(const QString &sql)
    {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(_db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
            fail();
        QStringList out;
        int rc;
        // A NULL value yields a null pointer, which fromUtf8 turns into an empty string, so the
        // row still counts.
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        // Finalized before the result is checked, so a failed step does not leave a statement open
        // that would keep sqlite3_close from closing the connection.
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE)
            fail();
        return out;
    }

private:
    [[noreturn]] void fail() { throw std::runtime_error(sqlite3_errmsg(_db)); }
    sqlite3 *_db = nullptr;
};

} // namespace

// _dir is declared before _path, so the folder exists when the path is built from it.
TempDatabase::TempDatabase() : _path(_dir.filePath(QStringLiteral("test.db"))) { }

QString TempDatabase::key()
{
    return QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
}

QString TempDatabase::otherKey()
{
    return QStringLiteral("ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100");
}

std::unique_ptr<AppDatabase> TempDatabase::open(const QString &key) const
{
    return AppDatabase::open(_path, key);
}

void TempDatabase::createAtVersion(int version) const
{
    // Steps count from 1: version 3 runs steps 1, 2 and 3, while version 0 runs none.
    RawConnection db(_path);
    for (int step = 1; step <= version; ++step)
        db.exec(QString::fromUtf8(schema::stepScript(step)));
    db.exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

void TempDatabase::rawExec(const QString &script) const
{
    RawConnection(_path).exec(script);
}

QStringList TempDatabase::rawColumn(const QString &sql) const
{
    // The temporary connection lives until the end of this statement, so it is closed once the
    // rows have been copied out.
    return RawConnection(_path).column(sql);
}

int TempDatabase::rawUserVersion() const
{
    return rawColumn(QStringLiteral("PRAGMA user_version")).value(0).toInt();
}

QStringList TempDatabase::rawNames(const QString &type) const
{
    // Only %1 is a place marker for arg(); the % before the quote has no digit after it and stays
    // as the LIKE wildcard.
    return rawColumn(QStringLiteral("SELECT name FROM sqlite_master WHERE type = '%1' AND name NOT LIKE 'sqlite_%' "
                                    "ORDER BY name")
                         .arg(type));
}
