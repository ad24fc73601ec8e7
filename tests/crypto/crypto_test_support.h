// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/errors.h"
#include "data/database.h"

#include <QStringList>

// Every row of the five key-store tables, in a fixed order: two equal snapshots mean the
// stores were left exactly as they were.
inline QStringList signalTables(AppDatabase &db)
{
    static const char *const queries[] = {
        "SELECT * FROM signal_identity ORDER BY id",
        "SELECT * FROM signal_prekeys ORDER BY id",
        "SELECT * FROM signal_signed_prekeys ORDER BY id",
        "SELECT * FROM signal_sessions ORDER BY name, device",
        "SELECT * FROM signal_identities ORDER BY name, device",
    };
    QStringList rows;
    for (const char *sql : queries) {
        auto st = db.prepare(QString::fromLatin1(sql));
        rows << QString::fromLatin1(sql);
        while (st.next()) {
            QStringList cells;
            for (int c = 0; c < st.columnCount(); ++c) {
                const QVariant v = st.value(c);
                cells << (v.isNull() ? QStringLiteral("NULL")
                                     : v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex())
                                                                           : v.toString());
            }
            rows << cells.join(u'|');
        }
    }
    return rows;
}

inline int64_t countRows(AppDatabase &db, const char *table)
{
    auto st = db.prepare(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table)));
    st.next();
    return st.int64(0);
}

// The text of the error a call throws, or "no error".
template <typename F>
QString errorOf(F &&f)
{
    try {
        f();
    } catch (const VarnelError &e) {
        return e.text();
    }
    return QStringLiteral("no error");
}
