// SPDX-License-Identifier: GPL-3.0-or-later
#include "local_fixture.h"
#include "test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Seeds the demo content into a fresh workspace and compares what each of the three profiles then
// sees. Raw SQL counts check the stored rows, while the repositories check the same data from each
// profile's side: status, unread counts, roles and chat order. The other two tests seed a
// workspace that already has profiles and expect neither a change in the snapshot nor an event.
// They empty the event list before the call under test, because the setup emits events too.
int rows(LocalFixture &f, const QString &sql)
{
    Statement st = f.ws().db().prepare(sql);
    st.next();
    return static_cast<int>(st.int64(0));
}

// The part of a message the seed tests compare. The status depends on the profile that loads it,
// so a value is tied to the repository it came from.
struct Seen
{
    QString text;
    int64_t seq;
    MessageStatus status;
};

// Loads up to 50 messages in ascending seq order, well above the two each seeded chat holds. A
// message without text becomes an empty string.
QList<Seen> seen(LocalDemoRepository &repo, const QString &chatId)
{
    QList<Seen> out;
    for (const Message &m : ok(repo.loadMessages(chatId, 50)))
        out << Seen{m.text.value_or(QString()), m.seq, m.status};
    return out;
}

} // namespace

// Each test builds its own LocalFixture, so a seed in one cannot affect the next.
class TestLocalDemoSeed : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void seedsAnEmptyWorkspace()
    {
        LocalFixture f;
        const QList<UserProfile> profiles = f.ws().seedDemo();
        QCOMPARE(profiles.size(), 3);
        QCOMPARE(profiles.at(0).displayName, u"Алиса"_s);
        QCOMPARE(profiles.at(1).displayName, u"Борис"_s);
        QCOMPARE(profiles.at(2).displayName, u"Вика"_s);
        QCOMPARE(profiles.at(0).username, u"alice"_s);
        QCOMPARE(profiles.at(1).username, u"boris"_s);
        QCOMPARE(profiles.at(2).username, u"vika"_s);
        auto &alice = f.as(profiles.at(0));
        auto &boris = f.as(profiles.at(1));
        auto &vika = f.as(profiles.at(2));

        // Five chats: three direct ones with a single member, which are the profiles' saved
        // messages, plus the Алиса and Борис chat and the group.
        QCOMPARE(rows(f, u"SELECT count(*) FROM chats"_s), 5);
        QCOMPARE(rows(f, u"SELECT count(*) FROM chats WHERE type = 'direct' AND "
                         "(SELECT count(*) FROM chat_members m WHERE m.chat_id = chats.id) = 1"_s), 3);
        QCOMPARE(rows(f, u"SELECT count(*) FROM messages"_s), 4);
        QCOMPARE(rows(f, u"SELECT count(*) FROM messages WHERE status = 1"_s), 4); // all stored as sent

        // Dereferenced without a check: the seed must already have created this chat.
        const QString direct = *alice.directChatWith(profiles.at(1).id);
        const QString hello = u"Привет, Борис! Это локальный демо-режим — сообщения хранятся только на этом устройстве."_s;
        const QString reply = u"Привет! Переключись на мой профиль, чтобы ответить от моего имени \U0001F642"_s;
        QList<Seen> d = seen(alice, direct);
        QCOMPARE(d.size(), 2);
        QCOMPARE(d.at(0).text, hello);
        QCOMPARE(d.at(0).seq, 1);
        QCOMPARE(d.at(0).status, MessageStatus::read); // Борис's read mark rose when he answered
        QCOMPARE(d.at(1).text, reply);
        QCOMPARE(d.at(1).seq, 2);
        // Алиса has not read the reply, so its sender sees it as delivered and not yet as read.
        QCOMPARE(seen(boris, direct).at(1).status, MessageStatus::delivered);

        // Алиса and Борис each have saved messages, the direct chat and the group. Вика is not in
        // the direct chat, so she has two.
        const QList<Chat> aliceChats = ok(alice.listChats());
        QCOMPARE(aliceChats.size(), 3);
        QCOMPARE(ok(boris.listChats()).size(), 3);
        QCOMPARE(ok(vika.listChats()).size(), 2);
        const Chat group = aliceChats.first(); // the latest change
        QCOMPARE(group.type, ChatType::group);
        QCOMPARE(group.title, u"Демо-группа"_s);
        QStringList members;
        for (const ChatMember &m : group.members)
            members << m.user.displayName + u':' + m.role;
        QCOMPARE(members, (QStringList{u"Алиса:owner"_s, u"Борис:member"_s, u"Вика:member"_s}));
        QList<Seen> g = seen(alice, group.id);
        QCOMPARE(g.size(), 2);
        QCOMPARE(g.at(0).text, u"Добро пожаловать в тестовую группу!"_s);
        // One reader is enough for read: Вика's mark has passed this message, while Борис still
        // has both group messages unread.
        QCOMPARE(g.at(0).status, MessageStatus::read);
        QCOMPARE(g.at(1).text, u"Всем привет \U0001F44B"_s);
        QCOMPARE(g.at(1).seq, 2);
        QCOMPARE(seen(vika, group.id).at(1).status, MessageStatus::delivered);

        auto unread = [&](LocalDemoRepository &repo, const QString &chatId) { return ok(repo.getChat(chatId))->unread; };
        // Sending raises the sender's own read mark. Алиса wrote first in both chats, so one later
        // message is unread in each; Борис answered in the direct chat but wrote nothing in the
        // group, hence 0 and 2.
        QCOMPARE(unread(alice, direct), 1);
        QCOMPARE(unread(alice, group.id), 1);
        QCOMPARE(unread(boris, direct), 0);
        QCOMPARE(unread(boris, group.id), 2);
        QCOMPARE(unread(vika, group.id), 0);
        QCOMPARE(ok(alice.totalUnread()), 2);
        QCOMPARE(ok(boris.totalUnread()), 2);
        QCOMPARE(ok(vika.totalUnread()), 0);

        // Every step announced itself on the shared stream.
        const QString dm = u"MessagesChanged("_s + direct + u')';
        const QString gm = u"MessagesChanged("_s + group.id + u')';
        const QString c = u"ChatsChanged"_s;
        // Four ChatsChanged come from three profiles and the direct chat. Each of the two direct
        // messages then gives a MessagesChanged followed by a ChatsChanged, the new group adds one
        // ChatsChanged, and its two messages repeat the pair: 4 + 4 + 1 + 4 = 13 events.
        QCOMPARE(f.events(), (QStringList{c, c, c, c, dm, c, dm, c, c, gm, c, gm, c}));
    }

    // One existing profile is enough to stop the seed, even if it did not come from the demo. The
    // call then returns the existing profiles.
    void leavesAnyProfileAlone()
    {
        LocalFixture f;
        const UserProfile only = f.profile(u"Someone"_s);
        // Reading the events also empties the list, so the last check covers the seed call alone.
        f.events();
        const QStringList before = f.snapshot();
        const QList<UserProfile> profiles = f.ws().seedDemo();
        QCOMPARE(profiles.size(), 1);
        QCOMPARE(profiles.first().id, only.id);
        QCOMPARE(f.snapshot(), before);
        QCOMPARE(f.events(), QStringList());
    }

    void secondSeedDoesNothing()
    {
        LocalFixture f;
        const QList<UserProfile> first = f.ws().seedDemo();
        f.events();
        const QStringList before = f.snapshot();
        const QList<UserProfile> second = f.ws().seedDemo();
        QCOMPARE(second.size(), 3);
        // The same id shows that the second call returned the stored profiles and did not make new
        // ones with equal names.
        QCOMPARE(second.first().id, first.first().id);
        QCOMPARE(f.snapshot(), before);
        QCOMPARE(f.events(), QStringList());
    }
};

VARNEL_TEST(TestLocalDemoSeed)
#include "test_local_demo_seed.moc"
