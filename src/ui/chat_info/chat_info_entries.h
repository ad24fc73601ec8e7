// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"

#include <QList>
#include <QString>
#include <QStringList>

// What the information panel of one chat shows, derived from the chat as loaded.
namespace chat_info {

// The entries from top to bottom, by name: "header", "avatar", "title", "username", "bio",
// "security", "safety", "divider", "mute", "pin", "archive", then for a group "group_divider",
// "rename" (administrators), "members_header", "add_members" (administrators), "members",
// "leave", and at the end "shared" and "end".
QStringList visibleEntries(const Chat &chat, const QString &meId, bool online);

struct MemberRow
{
    QString userId;
    QString title;   // the own row: name + " (" + "you" + ")"
    QString roleKey; // "role_" + role
    bool own = false;
    bool canRemove = false;
    bool tappable = false;
};

// One row per member in the chat's order.
QList<MemberRow> memberRows(const Chat &chat, const QString &meId);

struct SecurityCard
{
    QString icon;
    QString titleKey;
    QString textKey;

    bool operator==(const SecurityCard &) const = default;
};

SecurityCard securityCard(const Chat &chat, bool online);

// True for the roles "admin" and "owner" of the viewer; false when he is not a member.
bool viewerIsAdmin(const Chat &chat, const QString &meId);

} // namespace chat_info
