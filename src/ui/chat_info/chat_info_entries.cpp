// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chat_info/chat_info_entries.h"

#include "i18n.h"

using namespace Qt::StringLiterals;

namespace chat_info {

// Decides what one chat's panel lists, how its member rows look and which security card it shows,
// computed from the chat, the viewer's id and the online flag, with no state kept between calls.
// The entry list and the member rows both ask viewerIsAdmin, so the rename and add entries and the
// canRemove flag follow one rule. A viewer missing from the member list counts as no
// administrator.
bool viewerIsAdmin(const Chat &chat, const QString &meId)
{
    const std::optional<ChatMember> me = chat.member(meId);
    return me && me->isAdmin();
}

QStringList visibleEntries(const Chat &chat, const QString &meId, bool online)
{
    const std::optional<UserProfile> peer = chat.peer(meId);
    QStringList entries{u"header"_s, u"avatar"_s, u"title"_s};
    if (peer) {
        entries << u"username"_s;
        if (!peer->bio.isEmpty())
            entries << u"bio"_s;
    }
    entries << u"security"_s;
    if (online && peer)
        entries << u"safety"_s;
    entries << u"divider"_s << u"mute"_s << u"pin"_s << u"archive"_s;
    if (chat.type == ChatType::group) {
        const bool admin = viewerIsAdmin(chat, meId);
        entries << u"group_divider"_s;
        if (admin)
            entries << u"rename"_s;
        entries << u"members_header"_s;
        if (admin)
            entries << u"add_members"_s;
        entries << u"members"_s << u"leave"_s;
    }
    entries << u"shared"_s << u"end"_s;
    return entries;
}

QList<MemberRow> memberRows(const Chat &chat, const QString &meId)
{
    const bool admin = viewerIsAdmin(chat, meId);
    QList<MemberRow> rows;
    for (const ChatMember &member : chat.members) {
        const bool own = member.userId == meId;
        MemberRow row;
        row.userId = member.userId;
        row.title = own ? member.user.displayName + u" ("_s + ::tr(u"you"_s) + u')' : member.user.displayName;
        row.roleKey = u"role_"_s + member.role;
        row.own = own;
        // An owner cannot be removed here, not even by another owner, and the viewer's own row is
        // excluded too; he goes through the "leave" entry.
        row.canRemove = admin && !own && member.role != u"owner";
        row.tappable = !own;
        rows << row;
    }
    return rows;
}

SecurityCard securityCard(const Chat &chat, bool online)
{
    // Being offline wins over the chat's own flag: an end-to-end encrypted chat still gets the
    // local card while offline.
    if (!online)
        return {u"phone_lock"_s, u"sec_local_title"_s, u"sec_local_text"_s};
    if (chat.e2ee)
        return {u"lock"_s, u"sec_e2ee_title"_s, u"sec_e2ee_text"_s};
    return {u"lock_open"_s, u"sec_tls_title"_s, u"sec_tls_text"_s};
}

} // namespace chat_info
