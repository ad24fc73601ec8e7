// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QSet>
#include <QString>

// Turns the keys of a list's rows into the wanted keys as removals, moves and inserts, in the
// order a QAbstractItemModel must announce them. The caller keeps the rows in step:
//   remove(first, last)  drop rows first..last (inclusive)
//   move(from, to)       take the row at from and put it at to (to < from)
//   insert(at, begin, end) insert the wanted keys begin..end-1 at row at
//   keep(row, wanted)    the row now stands where wanted says; its contents may have changed
template<typename Remove, typename Move, typename Insert, typename Keep>
void applyKeyedDiff(QList<QString> &keys, const QList<QString> &wanted, Remove remove, Move move, Insert insert,
                    Keep keep)
{
    const QSet<QString> wantedSet(wanted.cbegin(), wanted.cend());
    // From the far end, so that the rows before a removed run keep their numbers.
    qsizetype last = keys.size() - 1;
    while (last >= 0) {
        if (wantedSet.contains(keys[last])) {
            --last;
            continue;
        }
        qsizetype first = last;
        while (first > 0 && !wantedSet.contains(keys[first - 1]))
            --first;
        remove(int(first), int(last));
        keys.remove(first, last - first + 1);
        last = first - 1;
    }
    const QSet<QString> kept(keys.cbegin(), keys.cend());
    qsizetype i = 0;
    while (i < wanted.size()) {
        const QString &key = wanted[i];
        if (i < keys.size() && keys[i] == key) {
            keep(int(i), int(i));
            ++i;
        } else if (kept.contains(key)) {
            const qsizetype from = keys.indexOf(key, i + 1);
            move(int(from), int(i));
            keys.move(from, i);
            keep(int(i), int(i));
            ++i;
        } else {
            qsizetype end = i + 1;
            while (end < wanted.size() && !kept.contains(wanted[end]))
                ++end;
            insert(int(i), int(i), int(end));
            for (qsizetype k = i; k < end; ++k)
                keys.insert(k, wanted[k]);
            i = end;
        }
    }
}
