// SPDX-License-Identifier: GPL-3.0-or-later
// Chats, members, messages and their events in the test server's world.
#include "server/server_state.h"

#include "server/request_fields.h"

namespace rf = request_fields;

namespace {

// Keeps the chats and messages of the test server and tells members about changes through
// emitEvent. Lookups throw a ServerError instead of returning null, and memberChat is how callers
// prove membership before touching a chat. Changes follow one order: validate, alter the state,
// then emit, so a refused request leaves no half-made chat or message and the event describes what
// is already stored. Encrypted messages pass through checkEnvelopes, which ties them to the
// current devices of the members.
std::string s(const QString &text)
{
    return text.toStdString();
}

// Iterating a std::set makes the array sorted and free of duplicates, so answers are the same from
// run to run.
Json idList(const std::set<QString> &ids)
{
    Json out = Json::array();
    for (const QString &id : ids)
        out.push_back(s(id));
    return out;
}

} // namespace

ServerChat &ServerState::chat(const QString &chatId)
{
    const auto it = chats.find(chatId);
    if (it == chats.end())
        throw ServerError{404, QStringLiteral("not_found")};
    return it->second;
}

ServerChat &ServerState::memberChat(const QString &chatId, const QString &userId)
{
    ServerChat &found = chat(chatId);
    // Outsiders do not learn that the chat exists.
    if (!found.member(userId))
        throw ServerError{404, QStringLiteral("not_found")};
    return found;
}

ServerMessage &ServerState::message(const QString &messageId)
{
    const auto it = messages.find(messageId);
    if (it == messages.end())
        throw ServerError{404, QStringLiteral("not_found")};
    return it->second;
}

// Returns a copy, which callers use as a snapshot of who was in the chat before they change it.
std::set<QString> ServerState::memberIds(const ServerChat &chat) const
{
    std::set<QString> out;
    for (const ServerMember &m : chat.members)
        out.insert(m.userId);
    return out;
}

// Gives back the existing direct chat of the two users when there is one, without an event, so
// asking twice yields the same id. Asking for oneself makes a chat with a single member.
ServerChat &ServerState::createDirect(const QString &userId, const QString &peerId)
{
    // The result is dropped; the peer is looked up as a check before a chat is searched for or
    // made.
    user(peerId);
    for (const QString &id : chatOrder) {
        ServerChat &existing = chats.at(id);
        if (existing.type != QLatin1String("direct"))
            continue;
        const bool saved = userId == peerId;
        if (saved && existing.members.size() == 1 && existing.member(userId))
            return existing;
        // Tests both members without regard to order, so the chat is found whichever of the two
        // created it.
        if (!saved && existing.members.size() == 2 && existing.member(userId) && existing.member(peerId))
            return existing;
    }
    ServerChat created;
    created.id = newId();
    created.type = QStringLiteral("direct");
    created.createdBy = userId;
    created.createdAt = created.updatedAt = QDateTime::currentDateTimeUtc();
    created.members.push_back({userId, QStringLiteral("member")});
    if (peerId != userId)
        created.members.push_back({peerId, QStringLiteral("member")});
    // Copied out because created is moved from on the next line, and the id is still needed after
    // that.
    const QString id = created.id;
    chats[id] = std::move(created);
    chatOrder.append(id);
    emitEvent(memberIds(chats.at(id)), QStringLiteral("chat.created"), Json{{"chat_id", s(id)}});
    return chats.at(id);
}

ServerChat &ServerState::createGroup(const QString &ownerId, const QString &title, const QStringList &memberIds)
{
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 128)
        throw ServerError{400, QStringLiteral("invalid_title")};
    // The ids are looked up before anything is built, so a bad one stops the request with no group
    // stored.
    for (const QString &id : memberIds)
        user(id);
    ServerChat created;
    created.id = newId();
    created.type = QStringLiteral("group");
    created.title = trimmed;
    created.createdBy = ownerId;
    created.createdAt = created.updatedAt = QDateTime::currentDateTimeUtc();
    created.members.push_back({ownerId, QStringLiteral("owner")});
    for (const QString &id : memberIds) {
        // Skips repeated ids and the owner's own: owner A with members B, B, A gives A as owner
        // and B once.
        if (!created.member(id))
            created.members.push_back({id, QStringLiteral("member")});
    }
    const QString id = created.id;
    chats[id] = std::move(created);
    chatOrder.append(id);
    // The parameter memberIds hides the method of the same name, hence this->.
    emitEvent(this->memberIds(chats.at(id)), QStringLiteral("chat.created"), Json{{"chat_id", s(id)}});
    return chats.at(id);
}

void ServerState::addMembers(ServerChat &chat, const QStringList &userIds)
{
    for (const QString &id : userIds)
        user(id);
    // Must be taken before the loop, because old and new members get different events. Adding B
    // and C to a chat of A and B sends chat.updated to A and B, and chat.created to C, for whom
    // the chat is new.
    const std::set<QString> before = memberIds(chat);
    std::set<QString> added;
    for (const QString &id : userIds) {
        if (!chat.member(id)) {
            chat.members.push_back({id, QStringLiteral("member")});
            added.insert(id);
        }
    }
    // When everyone named was already a member, updatedAt stays and nobody is told.
    if (added.empty())
        return;
    chat.updatedAt = QDateTime::currentDateTimeUtc();
    emitEvent(before, QStringLiteral("chat.updated"), Json{{"chat_id", s(chat.id)}});
    emitEvent(added, QStringLiteral("chat.created"), Json{{"chat_id", s(chat.id)}});
}

void ServerState::removeMember(ServerChat &chat, const QString &userId)
{
    if (!chat.member(userId))
        throw ServerError{404, QStringLiteral("not_found")};
    // Taken before the erase so that the removed user hears of it too.
    const std::set<QString> told = memberIds(chat);
    std::erase_if(chat.members, [&](const ServerMember &m) { return m.userId == userId; });
    chat.updatedAt = QDateTime::currentDateTimeUtc();
    emitEvent(told, QStringLiteral("member.removed"), Json{{"chat_id", s(chat.id)}, {"user_id", s(userId)}});
}

// Returns the envelopes keyed by device id when they cover exactly the expected devices. Malformed
// or repeated entries give 400. A mismatch gives 409 with both differences, from which the client
// can correct its set and try again.
std::map<QString, Json> ServerState::checkEnvelopes(const ServerSession &session, const ServerChat &chat,
                                                    const Json &envelopes)
{
    if (!envelopes.is_array())
        throw ServerError{400, QStringLiteral("bad_request"), Json{{"field", "envelopes"}}};
    std::map<QString, Json> out;
    for (const Json &envelope : envelopes) {
        const QString deviceId = rf::text(envelope, "device_id");
        const int64_t type = rf::integer(envelope, "type");
        const QString ciphertext = rf::text(envelope, "ciphertext");
        // Without this check a second envelope for a device would silently replace the first.
        if (out.count(deviceId))
            throw ServerError{400, QStringLiteral("bad_request"), Json{{"field", "envelopes"}}};
        out[deviceId] = Json{{"type", type}, {"ciphertext", s(ciphertext)}};
    }
    // Forces the stale answer a set number of times: with forcedExtraTimes at 2, the next two
    // calls fail and the third is really compared. Standing after the parsing, it is not used up
    // by malformed envelopes.
    if (forcedExtraTimes > 0) {
        --forcedExtraTimes;
        throw ServerError{409, QStringLiteral("stale_devices"),
                          Json{{"extra_devices", idList({forcedExtraDevice})}, {"missing_devices", Json::array()}}};
    }
    std::set<QString> expected;
    for (const ServerMember &m : chat.members) {
        for (const QString &id : keyedDevicesOf(m.userId)) {
            // The sending device is left out, but the sender's other keyed devices are expected
            // like those of any member.
            if (id != session.deviceId)
                expected.insert(id);
        }
    }
    std::set<QString> extra;
    // Starts as everything expected and loses each id that arrived. With B1 and B2 expected and
    // envelopes for B1 and C1, extra ends as C1 and missing as B2.
    std::set<QString> missing = expected;
    for (const auto &[id, envelope] : out) {
        if (!expected.count(id))
            extra.insert(id);
        missing.erase(id);
    }
    if (!extra.empty() || !missing.empty()) {
        throw ServerError{409, QStringLiteral("stale_devices"),
                          Json{{"extra_devices", idList(extra)}, {"missing_devices", idList(missing)}}};
    }
    return out;
}

int64_t ServerState::postMessage(const ServerSession &session, const QString &chatId, const Json &body)
{
    rf::object(body);
    ServerChat &target = memberChat(chatId, session.userId);
    const QString id = rf::text(body, "id");
    // With idempotentReposts on, the same user repeating an id in the same chat gets the first seq
    // back, with no new message or event. The new body is not compared with the stored one. Any
    // other reuse of an id is a 409.
    if (const auto existing = messages.find(id); existing != messages.end()) {
        if (idempotentReposts && existing->second.chatId == chatId && existing->second.senderId == session.userId)
            return existing->second.seq;
        throw ServerError{409, QStringLiteral("duplicate_id")};
    }
    ServerMessage m;
    m.id = id;
    m.chatId = chatId;
    m.senderId = session.userId;
    m.senderDeviceId = session.deviceId;
    m.senderDeviceNumber = devices.at(session.deviceId).number;
    m.kind = rf::optText(body, "kind").value_or(QStringLiteral("text"));
    if (body.contains("attachment_ids"))
        m.attachmentIds = rf::texts(body, "attachment_ids");
    for (const QString &fileId : m.attachmentIds) {
        const auto file = files.find(fileId);
        // A file counts only in the chat it was uploaded to, so an id from another chat is refused
        // just like an unknown one.
        if (file == files.end() || file->second.chatId != chatId)
            throw ServerError{400, QStringLiteral("bad_attachment"), Json{{"file_id", s(fileId)}}};
    }
    // Nothing but a JSON true turns encryption on; a missing field or another value means a plain
    // message.
    m.encrypted = body.contains("encrypted") && body.at("encrypted") == true;
    if (m.encrypted) {
        // The plain body, reply and forward fields are not read for an encrypted message, so they
        // stay unset even if the client sent them.
        m.envelopes = checkEnvelopes(session, target, rf::array(body, "envelopes"));
    } else {
        m.body = rf::optText(body, "body");
        m.replyToId = rf::optText(body, "reply_to_id").value_or(QString());
        m.forwardedFromId = rf::optText(body, "forwarded_from_id").value_or(QString());
    }
    m.createdAt = QDateTime::currentDateTimeUtc();
    // Taken after the last check, so refused posts leave no gaps: after seq 7 and a refused post,
    // the next message gets 8.
    m.seq = ++target.lastSeq;
    target.updatedAt = m.createdAt;
    target.messageIds.append(id);
    // Senders have seen their own message, so their marks move up with it and no receipt is
    // needed.
    if (ServerMember *sender = target.member(session.userId)) {
        sender->lastReadSeq = std::max(sender->lastReadSeq, m.seq);
        sender->lastDeliveredSeq = std::max(sender->lastDeliveredSeq, m.seq);
    }
    // m is moved from here, so the lines below read the stored message instead.
    messages[id] = std::move(m);
    emitMessageEvent(messages.at(id), QStringLiteral("message.new"));
    return messages.at(id).seq;
}

void ServerState::emitMessageEvent(const ServerMessage &m, const QString &type)
{
    std::map<QString, Json> envelopes;
    // Envelopes travel beside the JSON as a separate argument, and a deleted message sends none.
    if (!m.deletedAt)
        envelopes = m.envelopes;
    // Goes to those who are members at this moment, the sender included.
    emitEvent(memberIds(chat(m.chatId)), type, messageJson(m, QString()), envelopes);
}
