// SPDX-License-Identifier: GPL-3.0-or-later
// The chat, member and message operations of an online account against the test server: per
// operation the exact requests, what the cache holds afterwards and the exact events; refusals
// change nothing and emit nothing; local-only operations send nothing.
#include "async_test.h"
#include "core/text.h"
#include "core/time.h"
#include "data/chat_store.h"
#include "data/database.h"
#include "online_repository_fixture.h"
#include "repo/online/outbox.h"
#include "server/server_state.h"
#include "test_registry.h"

#include <QRegularExpression>
#include <QTest>

#include <functional>
#include <map>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Alice is the device under test. She owns "Team" (with Bob) and is a plain member of Bob's
// "Bobs"; she has a direct chat with Bob and her saved messages. Carol is in nothing yet.
// Her websocket is refused and her timers are far off, so every request and event seen comes
// from the operation under test.
struct World
{
    // Declared first because the accounts below are created through it, and because members are
    // destroyed in reverse order, so the device goes away while its server still exists.
    std::unique_ptr<TestServer> server = std::make_unique<TestServer>();
    TestAccount alice = server->createAccount(u"alice"_s);
    TestAccount bob = server->createAccount(u"bob"_s);
    TestAccount carol = server->createAccount(u"carol"_s);
    // Maps the short names used in the case tables to the ids the server handed out. expand()
    // turns "{group}" and the like into these ids, so a new seeded object needs an entry here
    // before a table can mention it.
    std::map<QString, QString> ids;
    // Built in the constructor body once the server is seeded, since the bootstrap has to find the
    // chats and messages already there.
    std::unique_ptr<RepoDevice> device;

    // Online: the websocket runs, and the cursor starts past the seeded events, so the cache
    // holds only what the bootstrap fetched (the newest page of each chat).
    explicit World(bool online = false, const std::function<void(World &)> &seedMore = {})
    {
        ids[u"alice"_s] = alice.userId;
        ids[u"bob"_s] = bob.userId;
        ids[u"carol"_s] = carol.userId;
        ids[u"direct"_s] = server->createDirectChat(alice, bob);
        ids[u"saved"_s] = server->createSavedChat(alice);
        ids[u"group"_s] = server->createGroup(alice, u"Team"_s, {bob});
        ids[u"bobGroup"_s] = server->createGroup(bob, u"Bobs"_s, {alice});
        // The order of the posts to Team fixes their sequence numbers: bobInGroup is 1,
        // aliceInGroup 2, reacted 3 and pinned 4. The "delete sent" case relies on the 2, so a
        // post inserted earlier would break it.
        ids[u"bobInGroup"_s] = post(bob, u"group"_s, u"hello team"_s);
        ids[u"aliceInGroup"_s] = post(alice, u"group"_s, u"mine"_s);
        ids[u"reacted"_s] = post(bob, u"group"_s, u"react to me"_s);
        // The message carries one reaction from each user. "unreact" can then take away Alice's 👍
        // and check that Bob's 🎉 is left.
        server->invoke(alice, "PUT", u"/api/v1/messages/"_s + id(u"reacted"_s) + u"/reactions"_s,
                       Json{{"emoji", "👍"}});
        server->invoke(bob, "PUT", u"/api/v1/messages/"_s + id(u"reacted"_s) + u"/reactions"_s, Json{{"emoji", "🎉"}});
        ids[u"pinned"_s] = post(bob, u"group"_s, u"pinned"_s);
        server->invoke(alice, "PUT", u"/api/v1/messages/"_s + id(u"pinned"_s) + u"/pin"_s);
        ids[u"bobInDirect"_s] = post(bob, u"direct"_s, u"hi alice"_s);
        ids[u"bobGroupMsg"_s] = post(bob, u"bobGroup"_s, u"in bobs"_s);
        // Runs while device is still null, so a seeding callback can use the server, the accounts
        // and ids, but not repo() or store().
        if (seedMore)
            seedMore(*this);

        OnlineRepositoryOptions options = RepoDevice::options();
        if (!online) {
            // Both settings are needed: the refusal keeps the websocket down, and the hour-long
            // backoff unit keeps reconnect attempts from adding requests or events during a test.
            server->setRefuseWebSockets(true);
            options.realtime.backoffUnit = 1h;
        }
        // Pushed out for online worlds as well, so that a delayed delivery report does not turn up
        // among the recorded requests.
        options.deliveredDelay = 1h;
        device = std::make_unique<RepoDevice>(*server, alice, options);
        if (online) {
            // The seeding above has produced events, so back() has an element to return. The
            // cursor has to be stored before startAndSync(), otherwise the seeded events would be
            // replayed into the cache on top of the fetched pages.
            const int64_t last = server->state().users.at(alice.userId).events.back().id;
            repo().database().setMeta(u"event_cursor"_s, QString::number(last));
            device->startAndSync();
        } else {
            QCoro::waitFor(repo().start());
            QTRY_VERIFY_WITH_TIMEOUT(device->hasEvent(u"ConnectionChanged(ConnectionStatus.offline)"_s), 10000);
        }
        // The unsent rows may be added only after this wait. A pending row present during the
        // bootstrap's outbox flush could be posted, and the tests would lose it.
        waitForBootstrap();
        // The pending row has an outbox entry and the failed one has none. Together with the four
        // posts they make six messages in Team, which is the count that "count since offline"
        // expects.
        ids[u"pending"_s] = unsentMessage(MessageStatus::pending);
        ids[u"failed"_s] = unsentMessage(MessageStatus::failed);
        spinEventLoop();
        // Request log and event list are emptied last, so the tests can compare both against
        // complete lists without subtracting what the start produced.
        server->clearRequests();
        device->events.clear();
    }

    // The bootstrap fetches the newest page of each chat in the server's order, then emits
    // ChatsChanged and queues an outbox flush; other work (a pushed event) may emit before.
    void waitForBootstrap()
    {
        // Ends up as the event of the last chat in server order that has a page to fetch. By
        // default that is Bobs, as the chats are made in the order direct, saved, group, bobGroup.
        // With a seeded "history" chat it is that one.
        QString lastPage;
        for (const QString &chatId : server->state().chatOrder) {
            const ServerChat &chat = server->state().chats.at(chatId);
            // Chats without messages are passed over, as the saved chat is here, because waiting
            // for a page event of an empty chat could run into the timeout.
            if (chat.member(alice.userId) && chat.lastSeq > 0)
                lastPage = u"MessagesChanged("_s + chatId + u')';
        }
        // Compares the last ChatsChanged with the first occurrence of the page event. An earlier
        // ChatsChanged, for example from a pushed event, therefore does not end the wait too soon.
        QTRY_VERIFY_WITH_TIMEOUT(device->events.contains(lastPage)
                                     && device->events.lastIndexOf(u"ChatsChanged"_s) > device->events.indexOf(lastPage),
                                 10000);
        spinEventLoop();
        // A delete of an unsent message waits on the chain behind that flush: once it is done,
        // the flush has read its (empty) outbox and rows added now stay for the test.
        const QString probe = unsentMessage(MessageStatus::failed);
        // The probe uses the failed status so that it has no outbox entry and cannot be posted.
        // Deleting it also removes its row, so it does not show up in later snapshots or counts.
        QCOMPARE(outcomeOf(repo().deleteMessage(probe)), u"done"_s);
    }

    OnlineRepository &repo() const { return device->repo(); }
    ChatStore &store() const { return repo().store(); }
    QString id(const QString &name) const { return ids.at(name); }

    // Posts straight to the server, bypassing the device, and returns the id of the chat's newest
    // stored message, which is the one just added.
    QString post(const TestAccount &from, const QString &chat, const QString &text)
    {
        server->postText(from, id(chat), text);
        return server->storedMessages(id(chat)).back()->id;
    }

    // Writes the row directly to the store instead of calling sendText(), so no flush is started
    // and the row keeps the requested status. Callers get the new id, and the row has no sequence
    // number from a server.
    QString unsentMessage(MessageStatus status)
    {
        Message m;
        m.id = text::newUuid();
        m.chatId = id(u"group"_s);
        m.senderId = alice.userId;
        m.kind = u"text"_s;
        m.createdAt = QDateTime::currentDateTime();
        m.text = u"not yet sent"_s;
        m.status = status;
        store().insertMessage(m);
        // The outbox entry is what marks a message as waiting to be posted. Without it a pending
        // row would be cached but no flush would find it.
        if (status == MessageStatus::pending)
            outbox::put(repo().database(), m.id, m.chatId, timeutil::toMs(m.createdAt));
        return m.id;
    }

    // "{name}" by the id it stands for; "{new}" is the chat the server made last.
    QString expand(QString text) const
    {
        // The braces are part of the search text, so "{bob}" does not match inside "{bobGroup}"
        // and the order of replacement does not matter. Text without placeholders comes back
        // unchanged.
        for (const auto &[name, value] : ids)
            text.replace(u'{' + name + u'}', value);
        // The value depends on when this is called. Before an operation that creates a chat,
        // "{new}" would give the last seeded chat, so expected texts that use it must be expanded
        // after the operation has run.
        return text.replace(u"{new}"_s, server->state().chatOrder.last());
    }

    // Uses the raw target, so percent-encoding stays visible and the cases can check it. The body
    // follows after a space only when there is one, which is why a DELETE line in the tables ends
    // with its path or query.
    QStringList requests() const
    {
        QStringList out;
        for (const RecordedRequest &r : server->requests()) {
            QString line = QString::fromLatin1(r.method) + u' ' + QString::fromLatin1(r.rawTarget);
            if (!r.body.isEmpty())
                line += u' ' + QString::fromUtf8(r.body);
            out << line;
        }
        return out;
    }

    // Reads the cache as Alice sees it. The name must be a key of ids, as at() throws for an
    // unknown one, while a message missing from the cache gives nullopt.
    std::optional<Message> message(const QString &name) const
    {
        return store().getMessage(id(name), alice.userId);
    }
    std::optional<Chat> chat(const QString &name) const { return store().getChat(id(name), alice.userId); }

    // Everything the operations may touch, as text.
    QString snapshot() const
    {
        // Two snapshots are compared as plain strings, so a field that is not printed here can
        // change without any test noticing. A new cached property that operations may touch has to
        // be added to the text.
        QStringList out;
        // Archived and other chats are listed separately, so both lists are walked; otherwise
        // archiving a chat would look like losing it.
        for (const bool archived : {false, true}) {
            for (const Chat &c : store().listChats(alice.userId, archived)) {
                QStringList members;
                for (const ChatMember &m : c.members)
                    members << m.user.id + u':' + m.role;
                out << u"chat %1 %2 %3 a%4 m%5 p%6 [%7] draft=%8"_s.arg(c.id, chatTypeName(c.type), c.title)
                           .arg(c.archived).arg(c.muted).arg(c.pinned).arg(members.join(u',')).arg(c.draft);
                // The limit of 500 is far above what the worlds that take snapshots hold, so no
                // message falls off the page.
                for (const Message &m : store().listMessages(c.id, alice.userId, std::nullopt, 500)) {
                    QStringList reactions;
                    for (const Reaction &r : m.reactions)
                        reactions << r.userId + u':' + r.emoji;
                    // A message without text prints like one with empty text; the d column is what
                    // shows a deleted message.
                    out << u"  %1 seq%2 s%3 d%4 p%5 %6 [%7]"_s.arg(m.id).arg(m.seq).arg(int(m.status)).arg(m.deleted)
                               .arg(m.pinned).arg(m.text.value_or(QString())).arg(reactions.join(u','));
                }
            }
        }
        // Outbox entries are included because a refused operation must also leave the waiting
        // posts alone, which the message rows by themselves would not show.
        for (const outbox::Row &row : outbox::rows(repo().database()))
            out << u"outbox "_s + row.messageId;
        return out.join(u'\n');
    }
};

// Gives an operation without a result the same QString task type as the others, so a single table
// can hold them all. An exception from the inner task passes through the co_await and reaches
// outcomeOf(), which turns it into text.
QCoro::Task<QString> done(QCoro::Task<void> task)
{
    co_await std::move(task);
    co_return u"done"_s;
}

// Reports just the id of the returned chat, so a case can expect "chat {direct}" and thereby prove
// that the existing chat was reused and no second one was made.
QCoro::Task<QString> chatOf(QCoro::Task<Chat> task)
{
    const Chat chat = co_await std::move(task);
    co_return u"chat "_s + chat.id;
}

// The second toggle starts after the first has finished, so it sees the reaction already in the
// cache and has to remove it. The strings are taken by value because the coroutine outlives the
// temporaries of the calling lambda.
QCoro::Task<QString> toggleTwice(OnlineRepository *repo, QString messageId, QString emoji)
{
    co_await repo->toggleReaction(messageId, emoji);
    co_await repo->toggleReaction(messageId, emoji);
    co_return u"done"_s;
}

// Keeps "no count possible" apart from a count of zero: nullopt gives "none", while 0 gives "0".
QCoro::Task<QString> countOf(QCoro::Task<std::optional<int>> task)
{
    const std::optional<int> count = co_await std::move(task);
    co_return count ? QString::number(*count) : u"none"_s;
}

// Must match the text outcomeOf() produces for a RepositoryException, since the outcomes are
// compared as strings.
QString refusedWith(const char *code)
{
    return u"RepositoryException("_s + QLatin1String(code) + u')';
}

using Op = std::function<QCoro::Task<QString>(World &)>;
using Check = std::function<bool(World &)>;

// One row of the contract table. Outcome, requests and events may contain placeholders, which
// contract() expands after the operation.
struct Case
{
    const char *name;
    Op op;
    QString outcome;
    QStringList requests; // "METHOD target body", ids as "{name}"
    QStringList events;
    Check effect;         // none: the cache is exactly as before
    // Prepares extra state before the snapshot is taken, so what it adds counts as the state
    // before the operation. The default lets most rows leave it out.
    std::function<void(World &)> setup = {};
};

const QStringList kNoRequests;
const QStringList kNoEvents;
const QStringList kChats{u"ChatsChanged"_s};
// Returns the event with its placeholder still in it, because the table is built before any World
// and its ids exist.
QStringList changed(const char *chat)
{
    return {u"MessagesChanged({"_s + QLatin1String(chat) + u"})"_s};
}
// The order is part of the expectation: the message event comes first, then ChatsChanged, and the
// lists are compared element by element.
QStringList changedBoth(const char *chat)
{
    return changed(chat) << u"ChatsChanged"_s;
}

bool isMember(World &w, const char *chat, const char *user)
{
    return w.store().isMember(w.id(QLatin1String(chat)), w.id(QLatin1String(user)));
}

// The message must be in the cache, as the result of the lookup is dereferenced directly. Entries
// read "userId:emoji" in the order the cache returns them.
QStringList reactionsOf(World &w, const char *message)
{
    QStringList out;
    const std::optional<Message> found = w.message(QLatin1String(message));
    for (const Reaction &r : found->reactions)
        out << r.userId + u':' + r.emoji;
    return out;
}

// The table is built once, on the first call, and shared by contract_data() and contract(), so an
// index taken in one means the same row in the other. Operations receive their World as an
// argument because each row runs in a new one.
const std::vector<Case> &cases()
{
    // Refusals come in two kinds. With kNoRequests the device refuses by itself, as for an empty
    // chat id or a message it does not have; with a request listed, the server's answer decides.
    // In both kinds the effect is nullptr, which demands an unchanged snapshot.
    static const std::vector<Case> all{
        // --- chats and members
        {"open existing direct", [](World &w) { return chatOf(w.repo().openDirect(w.id(u"bob"_s))); },
         u"chat {direct}"_s, {u"POST /api/v1/chats {\"type\":\"direct\",\"user_id\":\"{bob}\"}"_s}, kChats, nullptr},
        {"open new direct", [](World &w) { return chatOf(w.repo().openDirect(w.id(u"carol"_s))); }, u"chat {new}"_s,
         {u"POST /api/v1/chats {\"type\":\"direct\",\"user_id\":\"{carol}\"}"_s}, kChats,
         [](World &w) {
             // The new chat's id is not known beforehand, so it is looked up as the server's last
             // chat. A direct chat is expected to be end-to-end encrypted, whereas the group
             // created below is not.
             const auto c = w.store().getChat(w.server->state().chatOrder.last(), w.alice.userId);
             return c && c->type == ChatType::direct && c->e2ee && c->members.size() == 2;
         }},
        {"open saved", [](World &w) { return chatOf(w.repo().openSaved()); }, u"chat {saved}"_s,
         {u"POST /api/v1/chats {\"type\":\"direct\",\"user_id\":\"{alice}\"}"_s}, kChats, nullptr},
        {"open direct with myself", [](World &w) { return chatOf(w.repo().openDirect(w.id(u"alice"_s))); },
         u"chat {saved}"_s, {u"POST /api/v1/chats {\"type\":\"direct\",\"user_id\":\"{alice}\"}"_s}, kChats, nullptr},
        {"open unknown user", [](World &w) { return chatOf(w.repo().openDirect(u"nobody"_s)); },
         refusedWith("error_not_found"), {u"POST /api/v1/chats {\"type\":\"direct\",\"user_id\":\"nobody\"}"_s},
         kNoEvents, nullptr},
        {"create group", [](World &w) { return chatOf(w.repo().createGroup(u"  Crew  "_s, {w.id(u"bob"_s), w.id(u"carol"_s)})); },
         u"chat {new}"_s,
         {u"POST /api/v1/chats {\"type\":\"group\",\"title\":\"Crew\",\"member_ids\":[\"{bob}\",\"{carol}\"]}"_s}, kChats,
         [](World &w) {
             // The title was passed with two spaces on each side and must be stored trimmed. Three
             // members are expected although the request names two, because the creator is added
             // as owner.
             const auto c = w.store().getChat(w.server->state().chatOrder.last(), w.alice.userId);
             return c && c->type == ChatType::group && !c->e2ee && c->title == u"Crew"_s && c->members.size() == 3
                    && c->member(w.alice.userId)->role == u"owner"_s;
         }},
        {"create group blank title", [](World &w) { return chatOf(w.repo().createGroup(u"   "_s, {})); },
         refusedWith("error_server"), {u"POST /api/v1/chats {\"type\":\"group\",\"title\":\"\",\"member_ids\":[]}"_s},
         kNoEvents, nullptr},
        {"rename", [](World &w) { return done(w.repo().renameGroup(w.id(u"group"_s), u"  Renamed "_s)); }, u"done"_s,
         {u"PATCH /api/v1/chats/{group} {\"title\":\"Renamed\"}"_s}, changed("group"),
         [](World &w) { return w.chat(u"group"_s)->title == u"Renamed"_s; }},
        {"rename as plain member", [](World &w) { return done(w.repo().renameGroup(w.id(u"bobGroup"_s), u"Mine"_s)); },
         refusedWith("error_forbidden"), {u"PATCH /api/v1/chats/{bobGroup} {\"title\":\"Mine\"}"_s}, kNoEvents, nullptr},
        {"rename empty id", [](World &w) { return done(w.repo().renameGroup(QString(), u"x"_s)); },
         refusedWith("error_not_found"), kNoRequests, kNoEvents, nullptr},
        {"add members", [](World &w) { return done(w.repo().addMembers(w.id(u"group"_s), {w.id(u"carol"_s)})); }, u"done"_s,
         {u"POST /api/v1/chats/{group}/members {\"user_ids\":[\"{carol}\"]}"_s}, changed("group"),
         [](World &w) { return isMember(w, "group", "carol") && isMember(w, "group", "bob"); }},
        {"remove other member", [](World &w) { return done(w.repo().removeMember(w.id(u"group"_s), w.id(u"bob"_s))); },
         u"done"_s, {u"DELETE /api/v1/chats/{group}/members/{bob}"_s}, kChats,
         [](World &w) { return !isMember(w, "group", "bob") && w.chat(u"group"_s) && w.message(u"bobInGroup"_s); }},
        {"leave group", [](World &w) { return done(w.repo().removeMember(w.id(u"bobGroup"_s), w.id(u"alice"_s))); },
         u"done"_s, {u"DELETE /api/v1/chats/{bobGroup}/members/{alice}"_s}, kChats,
         [](World &w) {
             // Leaving clears the chat, its messages and its member rows from the cache. Removing
             // somebody else, in the case before, keeps the chat and even the messages of the
             // removed member.
             return !w.store().getChat(w.id(u"bobGroup"_s), w.alice.userId) && !w.message(u"bobGroupMsg"_s)
                    && w.store().memberIds(w.id(u"bobGroup"_s)).isEmpty();
         }},
        {"remove from direct", [](World &w) { return done(w.repo().removeMember(w.id(u"direct"_s), w.id(u"bob"_s))); },
         refusedWith("error_forbidden"), {u"DELETE /api/v1/chats/{direct}/members/{bob}"_s}, kNoEvents, nullptr},
        {"remove dot-dot user", [](World &w) { return done(w.repo().removeMember(w.id(u"group"_s), u".."_s)); },
         refusedWith("error_not_found"), kNoRequests, kNoEvents, nullptr},

        // --- messages
        {"delete sent", [](World &w) { return done(w.repo().deleteMessage(w.id(u"aliceInGroup"_s))); }, u"done"_s,
         {u"DELETE /api/v1/messages/{aliceInGroup}"_s}, changedBoth("group"),
         [](World &w) {
             // A message deleted on the server stays in the cache as a marker: the text is gone,
             // but the row and its sequence number 2 remain. The unsent messages in the cases
             // below disappear completely instead.
             const auto m = w.message(u"aliceInGroup"_s);
             return m && m->deleted && !m->text && m->seq == 2;
         }},
        {"delete other's direct", [](World &w) { return done(w.repo().deleteMessage(w.id(u"bobInDirect"_s))); },
         refusedWith("error_forbidden"), {u"DELETE /api/v1/messages/{bobInDirect}"_s}, kNoEvents, nullptr},
        {"delete pending", [](World &w) { return done(w.repo().deleteMessage(w.id(u"pending"_s))); }, u"done"_s,
         kNoRequests, changedBoth("group"),
         [](World &w) { return !w.message(u"pending"_s) && outbox::rows(w.repo().database()).isEmpty(); }},
        {"delete failed", [](World &w) { return done(w.repo().deleteMessage(w.id(u"failed"_s))); }, u"done"_s,
         kNoRequests, changedBoth("group"),
         [](World &w) { return !w.message(u"failed"_s) && w.store().messageRow(w.id(u"failed"_s)) == std::nullopt; }},
        {"delete unknown", [](World &w) { return done(w.repo().deleteMessage(u"nope"_s)); },
         refusedWith("error_not_found"), kNoRequests, kNoEvents, nullptr},
        {"delete odd id", [](World &w) { return done(w.repo().deleteMessage(u"a/../b?c#d"_s)); },
         refusedWith("error_not_found"), {u"DELETE /api/v1/messages/a%2F..%2Fb%3Fc%23d"_s}, kNoEvents, nullptr,
         [](World &w) {
             // The row has to be cached for a request to be sent at all; "delete unknown" shows
             // that an id without a row is refused locally. Copying a received message gives it
             // the fields of one the server has numbered.
             Message odd = *w.message(u"bobInGroup"_s);
             // Contains a slash, a question mark and a hash, which would split the URL if sent as
             // they are. The expected target keeps them in one path segment as a%2F..%2Fb%3Fc%23d.
             odd.id = u"a/../b?c#d"_s;
             // Keeps the copy clear of the numbers 1 to 4 that the seeded Team messages use.
             odd.seq = 90;
             w.store().insertMessage(odd);
         }},
        {"react", [](World &w) { return done(w.repo().toggleReaction(w.id(u"bobInGroup"_s), u"🔥"_s)); }, u"done"_s,
         {u"PUT /api/v1/messages/{bobInGroup}/reactions {\"emoji\":\"🔥\"}"_s}, changed("group"),
         [](World &w) { return reactionsOf(w, "bobInGroup") == QStringList{w.alice.userId + u":🔥"_s}; }},
        {"unreact", [](World &w) { return done(w.repo().toggleReaction(w.id(u"reacted"_s), u"👍"_s)); }, u"done"_s,
         {u"DELETE /api/v1/messages/{reacted}/reactions?emoji=%F0%9F%91%8D"_s}, changed("group"),
         [](World &w) { return reactionsOf(w, "reacted") == QStringList{w.bob.userId + u":🎉"_s}; }},
        {"react, answer without list", [](World &w) { return done(w.repo().toggleReaction(w.id(u"reacted"_s), u"🔥"_s)); },
         u"done"_s, {u"PUT /api/v1/messages/{reacted}/reactions {\"emoji\":\"🔥\"}"_s}, changed("group"),
         [](World &w) { return reactionsOf(w, "reacted").isEmpty(); },
         [](World &w) { w.server->answerRequests("PUT", u"/api/v1/messages/"_s + w.id(u"reacted"_s) + u"/reactions"_s, Json::object()); }},
        {"react twice", [](World &w) { return toggleTwice(&w.repo(), w.id(u"bobInGroup"_s), u"🔥"_s); }, u"done"_s,
         {u"PUT /api/v1/messages/{bobInGroup}/reactions {\"emoji\":\"🔥\"}"_s,
          u"DELETE /api/v1/messages/{bobInGroup}/reactions?emoji=%F0%9F%94%A5"_s},
         changed("group") + changed("group"), [](World &w) { return reactionsOf(w, "bobInGroup").isEmpty(); }},
        {"react unknown", [](World &w) { return done(w.repo().toggleReaction(u"nope"_s, u"🔥"_s)); },
         refusedWith("error_not_found"), kNoRequests, kNoEvents, nullptr},
        {"pin", [](World &w) { return done(w.repo().setPinned(w.id(u"bobInGroup"_s), true)); }, u"done"_s,
         {u"PUT /api/v1/messages/{bobInGroup}/pin"_s}, changed("group"),
         [](World &w) { return w.message(u"bobInGroup"_s)->pinned; }},
        {"unpin", [](World &w) { return done(w.repo().setPinned(w.id(u"pinned"_s), false)); }, u"done"_s,
         {u"DELETE /api/v1/messages/{pinned}/pin"_s}, changed("group"),
         [](World &w) { return !w.message(u"pinned"_s)->pinned; }},
        {"pin in bob's group", [](World &w) { return done(w.repo().setPinned(w.id(u"bobGroupMsg"_s), true)); },
         refusedWith("error_forbidden"), {u"PUT /api/v1/messages/{bobGroupMsg}/pin"_s}, kNoEvents, nullptr},
        {"pin unknown", [](World &w) { return done(w.repo().setPinned(u"nope"_s, true)); },
         refusedWith("error_not_found"), kNoRequests, kNoEvents, nullptr},

        // --- this computer only
        {"archive", [](World &w) { return done(w.repo().setChatPrefs(w.id(u"direct"_s), {.archived = true})); },
         u"done"_s, kNoRequests, kChats, [](World &w) { return w.chat(u"direct"_s)->archived && !w.chat(u"direct"_s)->muted; }},
        {"save draft", [](World &w) { return done(w.repo().saveDraft(w.id(u"direct"_s), u" typing "_s)); }, u"done"_s,
         kNoRequests, kChats, [](World &w) { return w.repo().draft(w.id(u"direct"_s)) == u" typing "_s; }},
        {"save blank draft over none", [](World &w) { return done(w.repo().saveDraft(w.id(u"direct"_s), u"  "_s)); },
         u"done"_s, kNoRequests, kNoEvents, nullptr},
        {"delete for me",
         [](World &w) {
             // Two ids belong to Team, one to the direct chat and one is unknown. The expected
             // events show that the unknown id is ignored and that each touched chat is reported
             // once, followed by a single ChatsChanged.
             return done(w.repo().deleteForMe({w.id(u"bobInGroup"_s), w.id(u"bobInDirect"_s), w.id(u"reacted"_s), u"nope"_s}));
         },
         u"done"_s, kNoRequests,
         {u"MessagesChanged({group})"_s, u"MessagesChanged({direct})"_s, u"ChatsChanged"_s},
         [](World &w) {
             const QList<Message> page = w.store().listMessages(w.id(u"group"_s), w.alice.userId, std::nullopt, 50);
             // Hiding is local: both Team messages leave the listing and the direct chat becomes
             // empty, while the server's copy must still have no deletion time.
             return std::none_of(page.begin(), page.end(), [&](const Message &m) {
                        return m.id == w.id(u"bobInGroup"_s) || m.id == w.id(u"reacted"_s);
                    })
                    && w.store().listMessages(w.id(u"direct"_s), w.alice.userId, std::nullopt, 50).isEmpty()
                    && w.server->storedMessage(w.id(u"bobInGroup"_s))->deletedAt == std::nullopt;
         }},
        {"count since offline",
         [](World &w) { return countOf(w.repo().countSince(w.id(u"group"_s), QDateTime::fromMSecsSinceEpoch(0))); },
         u"6"_s, kNoRequests, kNoEvents, nullptr},
    };
    return all;
}

// Refusals by the server: the codes the screens see, and nothing changed.
struct Refusal
{
    const char *name;
    Op op;
    // Method and expanded path must equal what the operation really sends. If they did not, the
    // fault would miss the request and the operation could go through.
    QString path; // the request's path, for the fault switch
    QByteArray method;
};

// The operations here run one after another against the same World, so each must leave nothing
// behind for the next. Paths may use seeded names but not "{new}", as they are expanded before the
// operation.
const std::vector<Refusal> &refusals()
{
    static const std::vector<Refusal> all{
        {"open", [](World &w) { return chatOf(w.repo().openDirect(w.id(u"carol"_s))); }, u"/api/v1/chats"_s, "POST"},
        {"create", [](World &w) { return chatOf(w.repo().createGroup(u"G"_s, {})); }, u"/api/v1/chats"_s, "POST"},
        {"rename", [](World &w) { return done(w.repo().renameGroup(w.id(u"group"_s), u"T"_s)); }, u"/api/v1/chats/{group}"_s, "PATCH"},
        {"add", [](World &w) { return done(w.repo().addMembers(w.id(u"group"_s), {w.id(u"carol"_s)})); },
         u"/api/v1/chats/{group}/members"_s, "POST"},
        {"remove", [](World &w) { return done(w.repo().removeMember(w.id(u"group"_s), w.id(u"bob"_s))); },
         u"/api/v1/chats/{group}/members/{bob}"_s, "DELETE"},
        {"leave", [](World &w) { return done(w.repo().removeMember(w.id(u"bobGroup"_s), w.id(u"alice"_s))); },
         u"/api/v1/chats/{bobGroup}/members/{alice}"_s, "DELETE"},
        {"delete", [](World &w) { return done(w.repo().deleteMessage(w.id(u"aliceInGroup"_s))); },
         u"/api/v1/messages/{aliceInGroup}"_s, "DELETE"},
        {"react", [](World &w) { return done(w.repo().toggleReaction(w.id(u"bobInGroup"_s), u"x"_s)); },
         u"/api/v1/messages/{bobInGroup}/reactions"_s, "PUT"},
        {"pin", [](World &w) { return done(w.repo().setPinned(w.id(u"bobInGroup"_s), true)); },
         u"/api/v1/messages/{bobInGroup}/pin"_s, "PUT"},
    };
    return all;
}

} // namespace

// The class is declared in a .cpp file, so the generated .moc file has to be included after it, at
// the end.
class TestOnlineRepositoryChats : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() before every test function and data row. The patterns given to
    // failOnWarning() last for one test function, so they have to be registered here each time.
    void init()
    {
        // Nothing of these operations may reach the debug output (request bodies least of all).
        QTest::failOnWarning(QRegularExpression(u".*"_s));
    }

    void contract_data()
    {
        // The column holds an index because a Case contains std::function members and is not
        // registered as a type that test data can carry. The row takes the case's name, so a
        // single case can be run by it.
        QTest::addColumn<int>("index");
        for (size_t i = 0; i < cases().size(); ++i)
            QTest::newRow(cases()[i].name) << int(i);
    }
    void contract()
    {
        QFETCH(int, index);
        const Case &c = cases()[size_t(index)];
        World w;
        if (c.setup)
            c.setup(w);
        // Taken after the setup and before the operation, so rows added by the setup, such as the
        // odd id, belong to the expected state.
        const QString before = w.snapshot();
        const QString outcome = outcomeOf(c.op(w));
        // Lets queued work run, so that a late event or an unwanted extra request is seen by the
        // comparisons below.
        spinEventLoop();
        QStringList requests;
        // Expanded only now because "{new}" refers to the chat the operation may just have
        // created.
        for (const QString &r : c.requests)
            requests << w.expand(r);
        QVERIFY2(w.requests() == requests, qPrintable(w.requests().join(u'\n')));
        QCOMPARE(outcome, w.expand(c.outcome));
        QStringList events;
        for (const QString &e : c.events)
            events << w.expand(e);
        // Compares the complete ordered list, so an additional, missing or swapped event fails the
        // case.
        QCOMPARE(w.device->events, events);
        if (c.effect)
            QVERIFY(c.effect(w));
        else
            QCOMPARE(w.snapshot(), before);
    }

    void refusalsChangeNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        // Status 0 is not an HTTP status; the test takes it to mean that the server cannot be
        // reached at all.
        QTest::newRow("offline") << 0 << refusedWith("error_offline");
        QTest::newRow("403") << 403 << refusedWith("error_forbidden");
        QTest::newRow("404") << 404 << refusedWith("error_not_found");
        QTest::newRow("413") << 413 << refusedWith("error_file_too_large");
        QTest::newRow("429") << 429 << refusedWith("error_rate_limited");
        QTest::newRow("500") << 500 << refusedWith("error_server");
        QTest::newRow("503") << 503 << refusedWith("error_server");
    }
    void refusalsChangeNothing()
    {
        QFETCH(int, status);
        QFETCH(QString, code);
        World w;
        const QString before = w.snapshot();
        // Switched once for the whole loop because it affects all requests, while a status fault
        // is set up inside the loop for each operation's own method and path.
        if (status == 0)
            w.server->setUnreachable(true);
        for (const Refusal &r : refusals()) {
            if (status != 0)
                w.server->failRequests(r.method, w.expand(r.path), ServerFault::Status, 1, status);
            QCOMPARE(outcomeOf(r.op(w)), code);
            spinEventLoop();
            QVERIFY2(w.device->events.isEmpty(), r.name);
            // Compared with the state before the first operation, so a change left by any of them
            // shows up under the name of the operation that made it.
            QVERIFY2(w.snapshot() == before, r.name);
        }
    }

    void pendingDeleteWaitsForItsOwnPost()
    {
        World w;
        // Removes the outbox entry but keeps the cached message, so the flush started by
        // sendText() has one message to post.
        outbox::remove(w.repo().database(), w.id(u"pending"_s)); // only the new message is to be posted
        QCoro::waitFor(w.repo().sendText(w.id(u"group"_s), u"oops"_s, std::nullopt));
        // The listing ends with the newest message, which is the one sendText() has just stored
        // under an id made on the device.
        const QString id = w.store().listMessages(w.id(u"group"_s), w.alice.userId, std::nullopt, 50).last().id;
        // The delete comes while the flush waits for the server's answer to the post.
        std::optional<QCoro::Task<void>> deletion;
        // Declared after deletion and therefore destroyed before it. That cuts the connection, so
        // the lambda cannot run once the locals it captures by reference are gone.
        QObject context;
        QObject::connect(w.server.get(), &TestServer::requestReceived, &context, [&] {
            // The signal fires again for the DELETE that follows, so both conditions matter: the
            // delete is started once, and only in response to the POST.
            if (!deletion && w.server->requests().last().method == "POST")
                deletion.emplace(w.repo().deleteMessage(id));
        });
        QTRY_VERIFY(deletion.has_value());
        QCOMPARE(outcomeOf(std::move(*deletion)), u"done"_s);
        spinEventLoop();
        // The delete must not cancel the post or overtake it: exactly one POST and then one
        // DELETE, with the same id in both.
        QCOMPARE(w.requests(),
                 QStringList({w.expand(u"POST /api/v1/chats/{group}/messages "_s)
                                  + u"{\"id\":\"%1\",\"kind\":\"text\",\"attachment_ids\":[],\"body\":\"oops\"}"_s.arg(id),
                              u"DELETE /api/v1/messages/"_s + id}));
        QVERIFY(w.server->storedMessage(id)->deletedAt.has_value());
        const std::optional<Message> local = w.store().getMessage(id, w.alice.userId);
        // A positive sequence number shows that the answer to the post was stored before the row
        // was marked deleted.
        QVERIFY(local && local->deleted && local->seq > 0);
        // The seeded message, whose outbox entry was taken away above, must not be touched by
        // either operation.
        QVERIFY(w.store().messageRow(w.id(u"pending"_s)).has_value());
        // Expects the pair MessagesChanged and ChatsChanged three times over. The six entries are
        // joined with a bar, expanded in one call and split again, which works because neither
        // event names nor ids contain that character.
        const QStringList round = changedBoth("group");
        QCOMPARE(w.device->events, w.expand((round + round + round).join(u'|')).split(u'|'));
    }

    void countSinceLoadsBackUntilItCan_data()
    {
        QTest::addColumn<int>("messages");
        QTest::addColumn<int>("answer"); // 0 the server's pages, 1 an empty page, 2 the newest message again, 3 a 500
        QTest::addColumn<int>("sinceHours");
        QTest::addColumn<QStringList>("queries");
        QTest::addColumn<QString>("count");
        // With 60 messages the bootstrap caches the newest 50, numbers 11 to 60, so the first
        // request asks for what lies before 11.
        const QStringList one{u"limit=50&before_seq=11"_s};
        // The page brings numbers 1 to 10. With the first message reached there is no second
        // request, and the count is 50 + 10 = 60.
        QTest::newRow("to the first message") << 60 << 0 << -1 << one << u"60"_s;
        QTest::newRow("empty page") << 60 << 1 << -1 << one << u"50"_s;
        // The answer holds number 60 again, which is already cached. A page that brings nothing
        // older must end the loading, or the same request would be repeated.
        QTest::newRow("nothing older") << 60 << 2 << -1 << one << u"50"_s;
        // A failed request does not fail the call; the 50 cached messages are counted instead.
        QTest::newRow("failure counts the cache") << 60 << 3 << -1 << one << u"50"_s;
        // The time lies an hour ahead, later than every message. The cache is enough to decide
        // that, so no request is expected, and the result is no count rather than 0.
        QTest::newRow("since after the oldest") << 60 << 0 << 1 << QStringList() << u"none"_s;
        QStringList forty;
        // Of 2100 messages, 2051 to 2100 are cached. The loop yields 2051, 2001 and so on down to
        // 101, which makes 40 requests.
        for (int before = 2051; before > 51; before -= 50)
            forty << u"limit=50&before_seq=%1"_s.arg(before);
        // Forty pages of 50 plus the cached 50 give 2050. Messages 1 to 50 stay unloaded and
        // uncounted because the page limit is reached first.
        QTest::newRow("forty pages at most") << 2100 << 0 << -1 << forty << u"2050"_s;
    }
    void countSinceLoadsBackUntilItCan()
    {
        QFETCH(int, messages);
        QFETCH(int, answer);
        QFETCH(int, sinceHours);
        QFETCH(QStringList, queries);
        QFETCH(QString, count);
        // The history chat is created last, so waitForBootstrap() waits for its page. The messages
        // are posted while seeding, which puts them before the event cursor and leaves the older
        // ones out of the cache.
        World w(true, [messages](World &seed) {
            seed.ids[u"history"_s] = seed.server->createDirectChat(seed.alice, seed.carol);
            for (int i = 1; i <= messages; ++i)
                seed.server->postText(seed.carol, seed.id(u"history"_s), u"message %1"_s.arg(i));
        });
        const QString path = w.expand(u"/api/v1/chats/{history}/messages"_s);
        // Checks the starting point the expected queries depend on: the oldest cached number is 60
        // - 49 = 11 or 2100 - 49 = 2051.
        QCOMPARE(w.store().oldest(w.id(u"history"_s))->seq, messages - 49);
        if (answer == 1)
            w.server->answerRequests("GET", path, Json{{"messages", Json::array()}}, -1);
        if (answer == 2) {
            // Fetched before the canned answer is installed, since it goes to the same path. It
            // does not appear among the queries compared at the end, which list just the device's
            // own requests.
            const Json newest = w.server->invoke(w.carol, "GET", path, nullptr, QUrlQuery(u"limit=1"_s)).body;
            w.server->answerRequests("GET", path, newest, -1);
        }
        if (answer == 3)
            w.server->failRequests("GET", path, ServerFault::Status, -1, 500);
        // The -1 of most rows gives a time one hour ago, before all the messages that were posted
        // moments earlier.
        const QDateTime since = QDateTime::currentDateTime().addSecs(3600 * sinceHours);
        QCOMPARE(outcomeOf(countOf(w.repo().countSince(w.id(u"history"_s), since))), count);
        QStringList asked;
        // The full query strings are compared in order, so page size, starting number and number
        // of requests are all checked.
        for (const RecordedRequest &r : w.server->requestsTo("GET", path))
            asked << r.query.toString();
        QCOMPARE(asked, queries);
    }

    void chatAnswerThatDoesNotListMe_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<bool>("malformed");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("direct") << false << false << refusedWith("error_not_found");
        QTest::newRow("group") << true << false << refusedWith("error_not_found");
        // An answer of the wrong shape surfaces as a different kind of error than a well-formed
        // chat without Alice, but it must leave the cache just as untouched.
        QTest::newRow("malformed") << false << true << u"TypeError"_s;
    }
    void chatAnswerThatDoesNotListMe()
    {
        QFETCH(bool, group);
        QFETCH(bool, malformed);
        QFETCH(QString, outcome);
        World w;
        // Alice is not in this chat. Its description, as Bob gets it, is a well-formed answer
        // whose member list lacks her.
        const QString other = w.server->createDirectChat(w.bob, w.carol);
        Json answer = w.server->invoke(w.bob, "GET", u"/api/v1/chats/"_s + other).body;
        // A number where the id string belongs.
        if (malformed)
            answer["id"] = 5;
        w.server->answerRequests("POST", u"/api/v1/chats"_s, answer);
        const QString before = w.snapshot();
        const QString got = outcomeOf(group ? chatOf(w.repo().createGroup(u"G"_s, {w.id(u"carol"_s)}))
                                            : chatOf(w.repo().openDirect(w.id(u"carol"_s))));
        // Compares the beginning only, so that further text after "TypeError" does not matter; the
        // whole outcome is printed on failure.
        QVERIFY2(got.startsWith(outcome), qPrintable(got));
        spinEventLoop();
        QCOMPARE(w.device->events, QStringList());
        QCOMPARE(w.snapshot(), before);
        // The snapshot is read as Alice and could miss a chat that does not list her. Asking as
        // Bob, who is a member, shows whether the chat was stored after all.
        QVERIFY(!w.store().getChat(other, w.bob.userId));
    }

    void gettersBeforeAndAfterTheServerTold()
    {
        TestServer server;
        const TestAccount alice = server.createAccount(u"alice"_s);
        // Set before the device exists, so the value read after the sync can only have come from
        // the server.
        server.setMaxUploadBytes(1000);
        RepoDevice device(server, alice);
        OnlineRepository &repo = device.repo();
        // True before anything has been started, while connection() still says offline: the two
        // getters answer different questions.
        QVERIFY(repo.isOnline());
        QCOMPARE(repo.meId(), alice.userId);
        QVERIFY(repo.storageEncrypted());
        QVERIFY(repo.connection() == ConnectionStatus::offline);
        // The default until the server has told its own limit, 50 * 1024 * 1024 bytes.
        QCOMPARE(repo.maxUploadBytes(), 52428800);
        device.startAndSync();
        QVERIFY(repo.connection() == ConnectionStatus::online);
        QCOMPARE(repo.maxUploadBytes(), 1000);
    }
};

VARNEL_TEST(TestOnlineRepositoryChats)
#include "test_online_repository_chats.moc"
