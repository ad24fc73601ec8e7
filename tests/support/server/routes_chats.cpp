// SPDX-License-Identifier: GPL-3.0-or-later
// Chats, members and receipts.
#include "server/request_fields.h"
#include "server/routes.h"

namespace rf = request_fields;

namespace routes {

namespace {

// Serves the chat endpoints. Handlers for a single chat fetch it through memberChat, which answers
// 404 to outsiders, then check type and role, change the shared state and emit events to the
// members. This helper is the gate for renaming and adding members, and refuses direct chats as
// well as members who are not admins. Checks come before changes, so a refused request leaves the
// chat as it was.
ServerChat &groupAdminChat(RouteContext &c)
{
    ServerChat &chat = c.state.memberChat(c.params[0], c.session.userId);
    if (chat.type != QLatin1String("group") || !chat.isAdmin(c.session.userId))
        throw ServerError{403, QStringLiteral("forbidden")};
    return chat;
}

HttpResponse listChats(RouteContext &c)
{
    Json list = Json::array();
    // New chats are appended to chatOrder, so the list follows creation order whatever order the
    // chats container has.
    for (const QString &id : c.state.chatOrder) {
        const ServerChat &chat = c.state.chats.at(id);
        if (chat.member(c.session.userId))
            list.push_back(c.state.chatJson(chat));
    }
    return ok(Json{{"chats", list}});
}

HttpResponse createChat(RouteContext &c)
{
    rf::object(c.body);
    const QString type = rf::text(c.body, "type");
    if (type == QLatin1String("direct"))
        return ok(c.state.chatJson(c.state.createDirect(c.session.userId, rf::text(c.body, "user_id"))));
    if (type == QLatin1String("group")) {
        // Leaving out member_ids is allowed and gives a group with its owner alone.
        const QStringList members = c.body.contains("member_ids") ? rf::texts(c.body, "member_ids") : QStringList();
        return ok(c.state.chatJson(c.state.createGroup(c.session.userId, rf::text(c.body, "title"), members)));
    }
    throw ServerError{400, QStringLiteral("bad_request"), Json{{"field", "type"}}};
}

HttpResponse renameChat(RouteContext &c)
{
    ServerChat &chat = groupAdminChat(c);
    const QString title = rf::text(rf::object(c.body), "title").trimmed();
    // Measured after trimming, in UTF-16 units: 128 passes, 129 fails, and a title of spaces
    // counts as empty. createGroup applies the same limits.
    if (title.isEmpty() || title.size() > 128)
        throw ServerError{400, QStringLiteral("invalid_title")};
    chat.title = title;
    chat.updatedAt = QDateTime::currentDateTimeUtc();
    c.state.emitEvent(c.state.memberIds(chat), QStringLiteral("chat.updated"), Json{{"chat_id", s(chat.id)}});
    return ok(c.state.chatJson(chat));
}

HttpResponse addMembers(RouteContext &c)
{
    ServerChat &chat = groupAdminChat(c);
    c.state.addMembers(chat, rf::texts(rf::object(c.body), "user_ids"));
    return ok(c.state.chatJson(chat));
}

HttpResponse removeMember(RouteContext &c)
{
    ServerChat &chat = c.state.memberChat(c.params[0], c.session.userId);
    const QString target = c.params[1];
    // Leaving is open to every member of a group, the owner included, so it skips the role checks
    // below.
    const bool self = target == c.session.userId;
    if (chat.type != QLatin1String("group"))
        throw ServerError{403, QStringLiteral("forbidden")};
    if (!self) {
        // Null when the target is not in the chat. An admin then passes this check and
        // removeMember answers 404.
        const ServerMember *m = chat.member(target);
        if (!chat.isAdmin(c.session.userId) || (m && m->role == QLatin1String("owner")))
            throw ServerError{403, QStringLiteral("forbidden")};
    }
    c.state.removeMember(chat, target);
    return ok();
}

HttpResponse postReceipt(RouteContext &c)
{
    ServerChat &chat = c.state.memberChat(c.params[0], c.session.userId);
    rf::object(c.body);
    // Both marks are capped at the chat's last seq, and a missing field counts as 0. A read
    // message was also delivered, so delivered is raised to at least read: with lastSeq 10,
    // read_seq 12 and delivered_seq 4 become 10 and 10.
    const int64_t read = std::min(rf::optInteger(c.body, "read_seq").value_or(0), chat.lastSeq);
    const int64_t delivered = std::max(std::min(rf::optInteger(c.body, "delivered_seq").value_or(0), chat.lastSeq), read);
    // Dereferencing is fine because memberChat has already thrown for a non-member.
    ServerMember &me = *chat.member(c.session.userId);
    // A receipt that moves neither mark forward is answered without an event, so repeats stay
    // silent.
    if (read <= me.lastReadSeq && delivered <= me.lastDeliveredSeq)
        return ok();
    // Marks never move back. With both stored at 8, read 5 and delivered 9 leave read at 8 and set
    // delivered to 9.
    me.lastReadSeq = std::max(me.lastReadSeq, read);
    me.lastDeliveredSeq = std::max(me.lastDeliveredSeq, delivered);
    c.state.emitEvent(c.state.memberIds(chat), QStringLiteral("receipt"),
                      Json{{"chat_id", s(chat.id)},
                           {"user_id", s(c.session.userId)},
                           {"last_read_seq", me.lastReadSeq},
                           {"last_delivered_seq", me.lastDeliveredSeq}});
    return ok();
}

} // namespace

void addChatRoutes(std::vector<Route> &out)
{
    out.push_back({"GET", QStringLiteral("/api/v1/chats"), true, false, listChats});
    out.push_back({"POST", QStringLiteral("/api/v1/chats"), true, false, createChat});
    out.push_back({"GET", QStringLiteral("/api/v1/chats/{}"), true, false, [](RouteContext &c) {
                       return ok(c.state.chatJson(c.state.memberChat(c.params[0], c.session.userId)));
                   }});
    out.push_back({"PATCH", QStringLiteral("/api/v1/chats/{}"), true, false, renameChat});
    out.push_back({"POST", QStringLiteral("/api/v1/chats/{}/members"), true, false, addMembers});
    out.push_back({"DELETE", QStringLiteral("/api/v1/chats/{}/members/{}"), true, false, removeMember});
    out.push_back({"POST", QStringLiteral("/api/v1/chats/{}/receipts"), true, false, postReceipt});
}

} // namespace routes
