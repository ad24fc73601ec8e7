// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The ids of chats or folders in their order, for comparing orders at a glance.
template<typename Record>
QStringList idsOf(const QList<Record> &records)
{
    QStringList ids;
    for (const Record &record : records)
        ids << record.id;
    return ids;
}

template<typename Record>
QString joinedIds(const QList<Record> &records)
{
    return idsOf(records).join(u',');
}
