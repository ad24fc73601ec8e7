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
    std::unique_ptr<TestServer> server = std::make_unique<TestServer>();
    TestAccount alice = server->createAccount(u"alice"_s);
    TestAccount bob = server->createAccount(u"bob"_s);
    TestAccount carol = server->createAccount(u"carol"_s);
    std::map<QString, QString> ids;
    std::unique_ptr<RepoDevice> device;

    explicit World(bool online = false)
    {
        ids[u"alice"_s] = alice.userId;
        ids[u"bob"_s] = bob.userId;
        ids[u"carol"_s] = carol.userId;
        ids[u"direct"_s] = server->createDirectChat(alice, bob);
        ids[u"saved"_s] = server->createSavedChat(alice);
        ids[u"group"_s] = server->createGroup(alice, u"Team"_s, {bob});
        ids[u"bobGroup"_s] = server->createGroup(bob, u"Bobs"_s, {alice});
        ids[u"bobInGroup"_s] = post(bob, u"group"_s, u"hello team"_s);
        ids[u"aliceInGroup"_s] = post(alice, u"group"_s, u"mine"_s);
        ids[u"reacted"_s] = post(bob, u"group"_s, u"react to me"_s);
        server->invoke(alice, "PUT", u"/api/v1/messages/"_s + id(u"reacted"_s) + u"/reactions"_s,
                       Json{{"emoji", "👍"}});
        server->invoke(bob, "PUT", u"/api/v1/messages/"_s + id(u"reacted"_s) + u"/reactions"_s, Json{{"emoji", "🎉"}});
        ids[u"pinned"_s] = post(bob, u"group"_s, u"pinned"_s);
        server->invoke(alice, "PUT", u"/api/v1/messages/"_s + id(u"pinned"_s) + u"/pin"_s);
        ids[u"bobInDirect"_s] = post(bob, u"direct"_s, u"hi alice"_s);
        ids[u"bobGroupMsg"_s] = post(bob, u"bobGroup"_s, u"in bobs"_s);

        OnlineRepositoryOptions options = RepoDevice::options();
        if (!online) {
            server->setRefuseWebSockets(true);
            options.realtime.backoffUnit = 1h;
        }
        options.deliveredDelay = 1h;
        device = std::make_unique<RepoDevice>(*server, alice, options);
        if (online) {
            device->startAndSync();
        } else {
            QCoro::waitFor(repo().start());
            QTRY_VERIFY_WITH_TIMEOUT(device->hasEvent(u"ChatsChanged"_s)
                                         && device->hasEvent(u"ConnectionChanged(ConnectionStatus.offline)"_s)
                                         && repo().database().getMeta(u"keys_uploaded"_s) == u"1"_s,
                                     10000);
        }
        ids[u"pending"_s] = unsentMessage(MessageStatus::pending);
        ids[u"failed"_s] = unsentMessage(MessageStatus::failed);
        spinEventLoop();
        server->clearRequests();
        device->events.clear();
    }

    OnlineRepository &repo() const { return device->repo(); }
    ChatStore &store() const { return repo().store(); }
    QString id(const QString &name) const { return ids.at(name); }

    QString post(const TestAccount &from, const QString &chat, const QString &text)
    {
        server->postText(from, id(chat), text);
        return server->storedMessages(id(chat)).back()->id;
    }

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
        if (status == MessageStatus::pending)
            outbox::put(repo().database(), m.id, m.chatId, timeutil::toMs(m.createdAt));
        return m.id;
    }

    // "{name}" by the id it stands for; "{new}" is the chat the server made last.
    QString expand(QString text) const
    {
        for (const auto &[name, value] : ids)
            text.replace(u'{' + name + u'}', value);
        return text.replace(u"{new}"_s, server->state().chatOrder.last());
    }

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

    std::optional<Message> message(const QString &name) const
    {
        return store().getMessage(id(name), alice.userId);
    }
    std::optional<Chat> chat(const QString &name) const { return store().getChat(id(name), alice.userId); }

    // Everything the operations may touch, as text.
    QString snapshot() const
    {
        QStringList out;
        for (const bool archived : {false, true}) {
            for (const Chat &c : store().listChats(alice.userId, archived)) {
                QStringList members;
                for (const ChatMember &m : c.members)
                    members << m.user.id + u':' + m.role;
                out << u"chat %1 %2 %3 a%4 m%5 p%6 [%7] draft=%8"_s.arg(c.id, chatTypeName(c.type), c.title)
                           .arg(c.archived).arg(c.muted).arg(c.pinned).arg(members.join(u',')).arg(c.draft);
                for (const Message &m : store().listMessages(c.id, alice.userId, std::nullopt, 500)) {
                    QStringList reactions;
                    for (const Reaction &r : m.reactions)
                        reactions << r.userId + u':' + r.emoji;
                    out << u"  %1 seq%2 s%3 d%4 p%5 %6 [%7]"_s.arg(m.id).arg(m.seq).arg(int(m.status)).arg(m.deleted)
                               .arg(m.pinned).arg(m.text.value_or(QString())).arg(reactions.join(u','));
                }
            }
        }
        for (const outbox::Row &row : outbox::rows(repo().database()))
            out << u"outbox "_s + row.messageId;
        return out.join(u'\n');
    }
};

QCoro::Task<QString> done(QCoro::Task<void> task)
{
    co_await std::move(task);
    co_return u"done"_s;
}

QCoro::Task<QString> chatOf(QCoro::Task<Chat> task)
{
    const Chat chat = co_await std::move(task);
    co_return u"chat "_s + chat.id;
}

QCoro::Task<QString> countOf(QCoro::Task<std::optional<int>> task)
{
    const std::optional<int> count = co_await std::move(task);
    co_return count ? QString::number(*count) : u"none"_s;
}

QString refusedWith(const char *code)
{
    return u"RepositoryException("_s + QLatin1String(code) + u')';
}

using Op = std::function<QCoro::Task<QString>(World &)>;
using Check = std::function<bool(World &)>;

struct Case
{
    const char *name;
    Op op;
    QString outcome;
    QStringList requests; // "METHOD target body", ids as "{name}"
    QStringList events;
    Check effect;         // none: the cache is exactly as before
    std::function<void(World &)> setup = {};
};

const QStringList kNoRequests;
const QStringList kNoEvents;
const QStringList kChats{u"ChatsChanged"_s};
QStringList changed(const char *chat)
{
    return {u"MessagesChanged({"_s + QLatin1String(chat) + u"})"_s};
}
QStringList changedBoth(const char *chat)
{
    return changed(chat) << u"ChatsChanged"_s;
}

bool isMember(World &w, const char *chat, const char *user)
{
    return w.store().isMember(w.id(QLatin1String(chat)), w.id(QLatin1String(user)));
}

QStringList reactionsOf(World &w, const char *message)
{
    QStringList out;
    const std::optional<Message> found = w.message(QLatin1String(message));
    for (const Reaction &r : found->reactions)
        out << r.userId + u':' + r.emoji;
    return out;
}

const std::vector<Case> &cases()
{
    static const std::vector<Case> all{
        // --- chats and members
        {"open existing direct", [](World &w) { return chatOf(w.repo().openDirect(w.id(u"bob"_s))); },
         u"chat {direct}"_s, {u"POST /api/v1/chats {\"type\":\"direct\",\"user_id\":\"{bob}\"}"_s}, kChats, nullptr},
        {"open new direct", [](World &w) { return chatOf(w.repo().openDirect(w.id(u"carol"_s))); }, u"chat {new}"_s,
         {u"POST /api/v1/chats {\"type\":\"direct\",\"user_id\":\"{carol}\"}"_s}, kChats,
         [](World &w) {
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
             Message odd = *w.message(u"bobInGroup"_s);
             odd.id = u"a/../b?c#d"_s;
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
             return done(w.repo().deleteForMe({w.id(u"bobInGroup"_s), w.id(u"bobInDirect"_s), w.id(u"reacted"_s), u"nope"_s}));
         },
         u"done"_s, kNoRequests,
         {u"MessagesChanged({group})"_s, u"MessagesChanged({direct})"_s, u"ChatsChanged"_s},
         [](World &w) {
             const QList<Message> page = w.store().listMessages(w.id(u"group"_s), w.alice.userId, std::nullopt, 50);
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
    QString path; // the request's path, for the fault switch
    QByteArray method;
};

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

class TestOnlineRepositoryChats : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Nothing of these operations may reach the debug output (request bodies least of all).
        QTest::failOnWarning(QRegularExpression(u".*"_s));
    }

    void contract_data()
    {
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
        const QString before = w.snapshot();
        const QString outcome = outcomeOf(c.op(w));
        spinEventLoop();
        QStringList requests;
        for (const QString &r : c.requests)
            requests << w.expand(r);
        QCOMPARE(w.requests(), requests);
        QCOMPARE(outcome, w.expand(c.outcome));
        QStringList events;
        for (const QString &e : c.events)
            events << w.expand(e);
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
        if (status == 0)
            w.server->setUnreachable(true);
        for (const Refusal &r : refusals()) {
            if (status != 0)
                w.server->failRequests(r.method, w.expand(r.path), ServerFault::Status, 1, status);
            QCOMPARE(outcomeOf(r.op(w)), code);
            spinEventLoop();
            QVERIFY2(w.device->events.isEmpty(), r.name);
            QVERIFY2(w.snapshot() == before, r.name);
        }
    }

    void gettersBeforeAndAfterTheServerTold()
    {
        TestServer server;
        const TestAccount alice = server.createAccount(u"alice"_s);
        server.setMaxUploadBytes(1000);
        RepoDevice device(server, alice);
        OnlineRepository &repo = device.repo();
        QVERIFY(repo.isOnline());
        QCOMPARE(repo.meId(), alice.userId);
        QVERIFY(repo.storageEncrypted());
        QVERIFY(repo.connection() == ConnectionStatus::offline);
        QCOMPARE(repo.maxUploadBytes(), 52428800);
        device.startAndSync();
        QVERIFY(repo.connection() == ConnectionStatus::online);
        QCOMPARE(repo.maxUploadBytes(), 1000);
    }
};

VARNEL_TEST(TestOnlineRepositoryChats)
#include "test_online_repository_chats.moc"
