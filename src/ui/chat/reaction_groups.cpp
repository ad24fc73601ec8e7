// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chat/reaction_groups.h"

#include <QVariantMap>

namespace reaction_groups {

// Counts reactions per emoji in one pass, searching the groups made so far so that first
// appearance sets the order. The QML method of the same name turns maps into records, calls this
// and turns the groups back into maps. Thumb from a, heart from b, thumb from me gives thumb 2
// (mine) and heart 1.
QList<Group> group(const QList<Reaction> &reactions, const QString &meId)
{
    QList<Group> groups;
    for (const Reaction &reaction : reactions) {
        auto found = std::find_if(groups.begin(), groups.end(),
                                  [&](const Group &g) { return g.emoji == reaction.emoji; });
        if (found == groups.end()) {
            // Starts at 0 because the increment below also counts the first reaction.
            groups.append({reaction.emoji, 0, false});
            // Appending can move the list's storage, so the old iterator must not be used.
            found = groups.end() - 1;
        }
        ++found->count;
        // Own means this user chose this emoji, not merely that someone chose it.
        if (!meId.isEmpty() && reaction.userId == meId)
            found->mine = true;
    }
    return groups;
}

} // namespace reaction_groups

QVariantList ReactionGroups::group(const QVariantList &reactions, const QString &meId) const
{
    QList<Reaction> list;
    list.reserve(reactions.size());
    for (const QVariant &value : reactions) {
        const QVariantMap map = value.toMap();
        const QString emoji = map.value(QStringLiteral("emoji")).toString();
        // A missing emoji also reads as empty; it would make a blank chip.
        if (emoji.isEmpty())
            continue;
        list.append({map.value(QStringLiteral("userId")).toString(), emoji});
    }
    QVariantList out;
    for (const auto &g : reaction_groups::group(list, meId))
        out.append(QVariantMap{{QStringLiteral("emoji"), g.emoji}, {QStringLiteral("count"), g.count},
                               {QStringLiteral("mine"), g.mine}});
    return out;
}
