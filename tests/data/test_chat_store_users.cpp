// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat_store_fixture.h"
#include "test_registry.h"

#include <QTest>

// Checks how the chat store keeps user profiles, avatars and the contact list of a viewer. Each
// slot builds its own StoreFixture, so it sets up all the rows it relies on and needs no slot to
// run before it. Writes go through the store or the fixture's short helpers, and results are read
// back through the store's getters. Where age matters, the fixture's clock is moved by hand
// between writes.
class TestChatStoreUsers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void upsertMergesAsSpecified()
    {
        StoreFixture f;
        f.store.upsertUser(UserProfile{.id = QStringLiteral("u"), .username = QStringLiteral("ann"),
                                       .displayName = QStringLiteral("Ann"), .avatarPath = QStringLiteral("/a.png")},
                           true);
        // Gives "u" and "v" different creation times; with equal ones the order of localProfiles()
        // further down could not show which profile is older.
        f.clock.advance(1000);
        f.store.upsertUser(UserProfile{.id = QStringLiteral("v"), .username = QStringLiteral("bob"),
                                       .displayName = QStringLiteral("Bob")},
                           true);
        // Again without avatar and not as a local profile: the path and the flag stay, the rest is replaced.
        f.clock.advance(1000);
        f.store.upsertUser(UserProfile{.id = QStringLiteral("u"), .username = QStringLiteral("ann2"),
                                       .displayName = QStringLiteral("Ann B"), .bio = QStringLiteral("hi"),
                                       .emojiStatus = QStringLiteral("🙂")});
        const auto u = f.store.getUser(QStringLiteral("u"));
        QVERIFY(u);
        QCOMPARE(u->username, QStringLiteral("ann2"));
        QCOMPARE(u->displayName, QStringLiteral("Ann B"));
        QCOMPARE(u->bio, QStringLiteral("hi"));
        QCOMPARE(u->emojiStatus, QStringLiteral("🙂"));
        QCOMPARE(u->avatarPath, std::optional<QString>(QStringLiteral("/a.png")));

        // created_at kept: "u" is still the older profile.
        QStringList profiles;
        for (const UserProfile &p : f.store.localProfiles())
            profiles << p.id;
        QCOMPARE(profiles, (QStringList{QStringLiteral("u"), QStringLiteral("v")}));

        // An upsert without a path keeps the old one, so clearing an avatar needs this separate
        // call with nullopt.
        f.store.setAvatar(QStringLiteral("u"), std::nullopt);
        QCOMPARE(f.store.getUser(QStringLiteral("u"))->avatarPath, std::nullopt);
        QCOMPARE(f.store.getUser(QStringLiteral("nobody")), std::nullopt);
    }

    void remoteAvatar()
    {
        StoreFixture f;
        f.user(QStringLiteral("u"));
        QCOMPARE(f.store.avatarRemote(QStringLiteral("u")), std::nullopt);
        // A user without a remote avatar and an unknown user both give nullopt, so the result
        // can't tell the two apart.
        QCOMPARE(f.store.avatarRemote(QStringLiteral("unknown")), std::nullopt);
        f.store.setRemoteAvatar(QStringLiteral("u"), QStringLiteral("r1"), QStringLiteral("/r1.jpg"));
        QCOMPARE(f.store.avatarRemote(QStringLiteral("u")), std::optional<QString>(QStringLiteral("r1")));
        QCOMPARE(f.store.getUser(QStringLiteral("u"))->avatarPath, std::optional<QString>(QStringLiteral("/r1.jpg")));
        // One call sets or clears the remote id and the local path together, so neither is left
        // pointing at an older picture.
        f.store.setRemoteAvatar(QStringLiteral("u"), std::nullopt, std::nullopt);
        QCOMPARE(f.store.avatarRemote(QStringLiteral("u")), std::nullopt);
        QCOMPARE(f.store.getUser(QStringLiteral("u"))->avatarPath, std::nullopt);
    }

    void contactsShareAChatAndSortWithoutCase()
    {
        StoreFixture f;
        f.user(QStringLiteral("me"), QStringLiteral("Me"));
        f.user(QStringLiteral("b"), QStringLiteral("bob"));
        f.user(QStringLiteral("a"), QStringLiteral("Alice"));
        f.user(QStringLiteral("c"), QStringLiteral("Carol"));
        f.user(QStringLiteral("z"), QStringLiteral("Zed")); // shares no chat
        f.chat(QStringLiteral("d1"), {QStringLiteral("me"), QStringLiteral("b")});
        // "ghost" is a member id that never got a profile here, and it must not turn up among the
        // contacts.
        f.chat(QStringLiteral("g1"), {QStringLiteral("me"), QStringLiteral("a"), QStringLiteral("b"),
                                      QStringLiteral("ghost")}, ChatType::group);
        f.chat(QStringLiteral("other"), {QStringLiteral("c"), QStringLiteral("z")});
        QStringList names;
        for (const UserProfile &p : f.store.contacts(QStringLiteral("me")))
            names << p.displayName;
        // "bob" shares both d1 and g1 with the viewer but is listed once, and the viewer is left
        // out. Carol's only chat is with Zed.
        QCOMPARE(names, (QStringList{QStringLiteral("Alice"), QStringLiteral("bob")}));
    }
};

VARNEL_TEST(TestChatStoreUsers)
#include "test_chat_store_users.moc"
