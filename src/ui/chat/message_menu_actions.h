// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

// One entry of a message's menu: the value the menu gives back, its icon and its label.
struct MenuAction
{
    QString key;
    QString icon;
    QString label;

    bool operator==(const MenuAction &) const = default;
};

// The six reactions offered first in every message menu, in their order.
const QStringList &quickReactions();
// The value of a quick reaction chosen in the menu.
QString reactionValue(const QString &emoji);
// The emoji of a reaction value, or "" for any other value.
QString reactionOf(const QString &value);

// What the menu of this message offers, in order; nothing for a deleted message.
QList<MenuAction> menuActions(const Message &message, const QString &meId);
// {key, icon, label} maps for the view.
QVariantList menuActionMaps(const QList<MenuAction> &actions);
