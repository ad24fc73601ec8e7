// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// A message's reactions as chips: one per emoji in the order it first appears, with how many
// chose it and whether the viewer is one of them.
namespace reaction_groups {

struct Group
{
    QString emoji;
    int count = 0;
    bool mine = false;
    bool operator==(const Group &) const = default;
};

QList<Group> group(const QList<Reaction> &reactions, const QString &meId);

} // namespace reaction_groups

class ReactionGroups : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // From a message map's "reactions": [{emoji, count, mine}].
    Q_INVOKABLE QVariantList group(const QVariantList &reactions, const QString &meId) const;
};
