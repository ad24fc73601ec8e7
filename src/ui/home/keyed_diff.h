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
// The rows both lists begin and end with are only kept: a message moves one chat near the
// top of a list of thousands, and only the rows between are looked at more closely.
template<typename Remove, typename Move, typename Insert, typename Keep>
void applyKeyedDiff(QList<QString> &keys, const QList<QString> &wanted, Remove remove, Move move, Insert insert,
                    Keep keep)
{
    qsizetype head = 0;
    while (head < keys.size() && head < wanted.size() && keys[head] == wanted[head]) {
        keep(int(head), int(head));
        ++head;
    }
    qsizetype tail = 0;
    while (tail < keys.size() - head && tail < wanted.size() - head
           && keys[keys.size() - 1 - tail] == wanted[wanted.size() - 1 - tail])
        ++tail;

    const QSet<QString> wantedSet(wanted.cbegin() + head, wanted.cend() - tail);
    // From the far end, so that the rows before a removed run keep their numbers.
    qsizetype last = keys.size() - tail - 1;
    while (last >= head) {
        if (wantedSet.contains(keys[last])) {
            --last;
            continue;
        }
        qsizetype first = last;
        while (first > head && !wantedSet.contains(keys[first - 1]))
            --first;
        remove(int(first), int(last));
        keys.remove(first, last - first + 1);
        last = first - 1;
    }
    const QSet<QString> kept(keys.cbegin() + head, keys.cend() - tail);
    const qsizetype middleEnd = wanted.size() - tail;
    qsizetype i = head;
    while (i < middleEnd) {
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
            while (end < middleEnd && !kept.contains(wanted[end]))
                ++end;
            insert(int(i), int(i), int(end));
            for (qsizetype k = i; k < end; ++k)
                keys.insert(k, wanted[k]);
            i = end;
        }
    }
    for (qsizetype row = middleEnd; row < wanted.size(); ++row)
        keep(int(row), int(row));
}
