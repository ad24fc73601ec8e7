// SPDX-License-Identifier: GPL-3.0-or-later
// Message pages, posts, edits, deletion, reactions and pins.
#include "server/request_fields.h"
#include "server/routes.h"

namespace rf = request_fields;

namespace routes {

namespace {

// The message, when the asking user is a member of its chat.
ServerMessage &visibleMessage(RouteContext &c)
{
    ServerMessage &m = c.state.message(c.params[0]);
    // Called for its exception alone. It is the same 404 as for an unknown message, so the answer
    // does not tell the two cases apart.
    c.state.memberChat(m.chatId, c.session.userId);
    return m;
}

// A missing or empty parameter takes the fallback, while text that does not convert to a 64-bit
// integer is a 400 naming the key.
int64_t queryInt(const HttpRequest &request, const char *key, int64_t fallback)
{
    const QString text = request.query.queryItemValue(QString::fromLatin1(key));
    if (text.isEmpty())
        return fallback;
    bool ok = false;
    const int64_t value = text.toLongLong(&ok);
    if (!ok)
        throw ServerError{400, QStringLiteral("bad_request"), Json{{"field", key}}};
    return value;
}

HttpResponse page(RouteContext &c)
{
    const ServerChat &chat = c.state.memberChat(c.params[0], c.session.userId);
    // Out-of-range limits are pulled in, not refused: 0 becomes 1 and 500 becomes 100.
    const int64_t limit = std::clamp<int64_t>(queryInt(c.request, "limit", 50), 1, 100);
    // Without before_seq the bound is the largest integer, so the page starts at the newest
    // message.
    const int64_t before = queryInt(c.request, "before_seq", std::numeric_limits<int64_t>::max());
    Json list = Json::array();
    // postMessage appends ids in seq order, so walking backwards gives newest first. before_seq is
    // exclusive and skipped messages do not count towards the limit: with seqs 1 to 5, before_seq
    // 4 and limit 2 return 3 and 2. The next page is asked for with the smallest seq received.
    for (qsizetype i = chat.messageIds.size() - 1; i >= 0 && int64_t(list.size()) < limit; --i) {
        const ServerMessage &m = c.state.messages.at(chat.messageIds[i]);
        if (m.seq < before)
            list.push_back(c.state.messageJson(m, c.session.deviceId));
    }
    return ok(Json{{"messages", list}});
}

HttpResponse post(RouteContext &c)
{
    return ok(Json{{"seq", c.state.postMessage(c.session, c.params[0], c.body)}});
}

HttpResponse edit(RouteContext &c)
{
    ServerMessage &m = visibleMessage(c);
    if (m.senderId != c.session.userId)
        throw ServerError{403, QStringLiteral("forbidden")};
    // Checked after the sender, so for a deleted message the sender gets 404 and other members get
    // 403.
    if (m.deletedAt)
        throw ServerError{404, QStringLiteral("not_found")};
    rf::object(c.body);
    if (m.encrypted) {
        // An edit cannot switch between plain and encrypted. The new envelopes must match the
        // devices the chat has now, not those at posting time. checkEnvelopes throws before the
        // assignment, so a refused edit keeps the old set.
        m.envelopes = c.state.checkEnvelopes(c.session, c.state.chat(m.chatId), rf::array(c.body, "envelopes"));
    } else {
        m.body = rf::text(c.body, "body");
    }
    m.editedAt = QDateTime::currentDateTimeUtc();
    c.state.emitMessageEvent(m, QStringLiteral("message.edited"));
    return ok();
}

HttpResponse remove(RouteContext &c)
{
    ServerMessage &m = visibleMessage(c);
    const ServerChat &chat = c.state.chat(m.chatId);
    // Senders may delete their own messages in any chat. Admin rights over other people's messages
    // count in groups alone.
    if (m.senderId != c.session.userId && !(chat.type == QLatin1String("group") && chat.isAdmin(c.session.userId)))
        throw ServerError{403, QStringLiteral("forbidden")};
    // Deleting again answers ok but keeps the first deletion time and sends no second event.
    if (!m.deletedAt) {
        // The record stays in the maps with its id and seq, so later pages and lookups still find
        // it. What goes is its content, reactions and pin.
        m.deletedAt = QDateTime::currentDateTimeUtc();
        m.body.reset();
        m.envelopes.clear();
        m.attachmentIds.clear();
        m.reactions.clear();
        m.pinnedAt.reset();
        c.state.emitMessageEvent(m, QStringLiteral("message.deleted"));
    }
    return ok();
}

// Last step of both react and unreact. It sends the whole list, so receivers can replace theirs
// without merging, and it does so even when the request changed nothing.
HttpResponse reactionsAnswer(RouteContext &c, const ServerMessage &m)
{
    Json list = Json::array();
    for (const ServerReaction &r : m.reactions)
        list.push_back(Json{{"user_id", s(r.userId)}, {"emoji", s(r.emoji)}});
    c.state.emitEvent(c.state.memberIds(c.state.chat(m.chatId)), QStringLiteral("message.reactions"),
                      Json{{"message_id", s(m.id)}, {"chat_id", s(m.chatId)}, {"reactions", list}});
    return ok(Json{{"reactions", list}});
}

HttpResponse react(RouteContext &c)
{
    ServerMessage &m = visibleMessage(c);
    if (m.deletedAt)
        throw ServerError{404, QStringLiteral("not_found")};
    const QString emoji = rf::text(rf::object(c.body), "emoji");
    if (emoji.isEmpty())
        throw ServerError{400, QStringLiteral("bad_request"), Json{{"field", "emoji"}}};
    // A user may put several different emoji on a message, but each one once, so repeating the
    // request adds no duplicate.
    const bool present = std::any_of(m.reactions.begin(), m.reactions.end(), [&](const ServerReaction &r) {
        return r.userId == c.session.userId && r.emoji == emoji;
    });
    if (!present)
        m.reactions.push_back({c.session.userId, emoji});
    return reactionsAnswer(c, m);
}

HttpResponse unreact(RouteContext &c)
{
    ServerMessage &m = visibleMessage(c);
    // The emoji comes in the query here, and needs full decoding to compare equal to the stored
    // text.
    const QString emoji = c.request.query.queryItemValue(QStringLiteral("emoji"), QUrl::FullyDecoded);
    // Touches the asking user's own reaction alone. Finding no match is not an error.
    std::erase_if(m.reactions,
                  [&](const ServerReaction &r) { return r.userId == c.session.userId && r.emoji == emoji; });
    return reactionsAnswer(c, m);
}

HttpResponse pin(RouteContext &c, bool pinned)
{
    ServerMessage &m = visibleMessage(c);
    const ServerChat &chat = c.state.chat(m.chatId);
    // In a direct chat either member may pin, in a group just the admins.
    if (chat.type == QLatin1String("group") && !chat.isAdmin(c.session.userId))
        throw ServerError{403, QStringLiteral("forbidden")};
    if (m.deletedAt)
        throw ServerError{404, QStringLiteral("not_found")};
    // Nothing to change: no event goes out, and a message pinned earlier keeps its original pin
    // time.
    if (pinned == bool(m.pinnedAt))
        return ok();
    if (pinned)
        m.pinnedAt = QDateTime::currentDateTimeUtc();
    else
        m.pinnedAt.reset();
    c.state.emitMessageEvent(m, QStringLiteral("message.pinned"));
    return ok();
}

} // namespace

void addMessageRoutes(std::vector<Route> &out)
{
    out.push_back({"GET", QStringLiteral("/api/v1/chats/{}/messages"), true, false, page});
    out.push_back({"POST", QStringLiteral("/api/v1/chats/{}/messages"), true, false, post});
    out.push_back({"PATCH", QStringLiteral("/api/v1/messages/{}"), true, false, edit});
    out.push_back({"DELETE", QStringLiteral("/api/v1/messages/{}"), true, false, remove});
    out.push_back({"PUT", QStringLiteral("/api/v1/messages/{}/reactions"), true, false, react});
    out.push_back({"DELETE", QStringLiteral("/api/v1/messages/{}/reactions"), true, false, unreact});
    // PUT and DELETE share one handler and differ in the flag they pass.
    out.push_back({"PUT", QStringLiteral("/api/v1/messages/{}/pin"), true, false,
                   [](RouteContext &c) { return pin(c, true); }});
    out.push_back({"DELETE", QStringLiteral("/api/v1/messages/{}/pin"), true, false,
                   [](RouteContext &c) { return pin(c, false); }});
}

} // namespace routes
