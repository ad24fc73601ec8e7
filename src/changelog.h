// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One release's notes.
struct ChangelogEntry
{
    QString v;
    QString date; // year-month-day
    QStringList itemsRu;
    QStringList itemsEn;

    // The notes in the loaded language: Russian for "ru", English otherwise.
    const QStringList &items() const;
};

// Every release, newest first.
const QList<ChangelogEntry> &changelogEntries();
