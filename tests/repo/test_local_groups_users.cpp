// SPDX-License-Identifier: GPL-3.0-or-later
#include "local_fixture.h"
#include "test_registry.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Tests group membership, user search, contacts, and profile and avatar changes through the local
// repositories. This helper lists a chat's members as "name:role" in the order the chat returns
// them, so one comparison covers membership, role and order. Each test creates profiles in a
// fixture, acts as one or more of them and reads the result back through a repository, the store
// or the disk. The chat must be visible to the repository passed in, since the result of getChat
// is dereferenced unchecked.
QStringList roles(LocalDemoRepository &repo, const QString &chatId)
{
    QStringList out;
    const Chat chat = *ok(repo.getChat(chatId));
    for (const ChatMember &m : chat.members)
        out << m.user.displayName + u':' + m.role;
    return out;
}

} // namespace

class TestLocalGroupsUsers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Follows one group from creation until its last member leaves, with each step building on the
    // membership the previous one left.
    void groupMembership()
    {
        LocalFixture f;
        const UserProfile ann = f.profile(u"Ann"_s);
        const UserProfile ben = f.profile(u"Ben"_s);
        const UserProfile cat = f.profile(u"Cat"_s);
        auto &a = f.as(ann);
        // The list holds the owner, an unknown id and Ben twice, yet the group ends up with Ann
        // and Ben once each. The title is trimmed.
        const QString g = a.createGroupSync(u" G "_s, {ben.id, ann.id, u"unknown"_s, ben.id}).id;
        QCOMPARE(ok(a.getChat(g))->title, u"G"_s);
        QCOMPARE(roles(a, g), (QStringList{u"Ann:owner"_s, u"Ben:member"_s}));
        // Listing the owner again never demotes it; an admin listed again becomes a member.
        f.store().addMember(g, ben.id, {.role = u"admin"_s});
        // Ben was made an admin directly in the store just above, so his return to member below is
        // the work of this call.
        ok(a.addMembers(g, {ann.id, ben.id, cat.id}));
        QCOMPARE(roles(a, g), (QStringList{u"Ann:owner"_s, u"Ben:member"_s, u"Cat:member"_s}));
        // The owner leaving hands the group to the remaining member with the lowest id.
        const QString heir = std::min(ben.id, cat.id);
        ok(a.removeMember(g, ann.id));
        // Ann is no longer a member, so the group does not exist from her side, although two
        // members remain.
        QVERIFY(!ok(a.getChat(g)));
        auto &h = f.as(heir == ben.id ? ben : cat);
        QCOMPARE(ok(h.getChat(g))->member(heir)->role, u"owner"_s);
        QCOMPARE(ok(h.getChat(g))->members.size(), 2);
        // The last one out takes the group and its messages along.
        auto &other = f.as(heir == ben.id ? cat : ben);
        // Leaves a message row behind, so that the zero count below proves a deletion.
        other.sendTextSync(g, u"bye"_s);
        ok(other.removeMember(g, other.meId()));
        ok(h.removeMember(g, heir));
        Statement rows = f.ws().db().prepare(u"SELECT count(*) FROM messages WHERE chat_id = ?"_s);
        rows.bind(g);
        rows.next();
        QCOMPARE(rows.int64(0), 0);
        // Asked of the store directly, because the repository would also return nothing for a
        // group that merely lost this member.
        QVERIFY(!f.store().getChat(g, heir));
    }

    void searchAndContacts()
    {
        LocalFixture f;
        const UserProfile me = f.ws().createProfile(u"Me"_s, u"me"_s);
        const UserProfile zed = f.ws().createProfile(u"zed"_s, u"zz"_s);
        const UserProfile amy = f.ws().createProfile(u"Amy"_s, u"finder"_s);
        const UserProfile gone = f.ws().createProfile(u"Bob"_s, u"bob"_s);
        auto &m = f.as(me);
        // Gives Bob a shared chat before his profile is deleted, so that his absence from the
        // search and the contacts is not just due to never having met.
        m.openDirectSync(gone.id);
        f.ws().deleteProfile(gone.id);
        auto names = [](const QList<UserProfile> &users) {
            QStringList out;
            for (const UserProfile &u : users)
                out << u.displayName;
            return out;
        };
        // A blank query lists the other profiles in the order they were created, not by name: zed
        // comes before Amy. Contacts below are sorted by name instead.
        QCOMPARE(names(ok(m.searchUsers(u"  "_s))), (QStringList{u"zed"_s, u"Amy"_s}));
        // The query is trimmed and matched without regard to case.
        QCOMPARE(names(ok(m.searchUsers(u" AM "_s))), QStringList{u"Amy"_s});
        QCOMPARE(names(ok(m.searchUsers(u"FIND"_s))), QStringList{u"Amy"_s}); // by user name
        QCOMPARE(names(ok(m.searchUsers(u"bob"_s))), QStringList());
        // The asking profile is left out, even when its own name matches exactly.
        QCOMPARE(names(ok(m.searchUsers(u"me"_s))), QStringList());
        // Other profiles even without a shared chat, case folded; Bob left the chat with his profile.
        QCOMPARE(names(ok(m.contacts())), (QStringList{u"Amy"_s, u"zed"_s}));
        // Read on the store's reader thread: the asking thread gets it only through its loop.
        QCoro::Task<QList<UserProfile>> asking = m.contacts();
        QVERIFY(!asking.isReady());
        // A QCoro task cannot be copied, so it is moved into the helper that waits for it.
        QCOMPARE(names(ok(std::move(asking))), (QStringList{u"Amy"_s, u"zed"_s}));
        Q_UNUSED(zed);
        Q_UNUSED(amy);
    }

    void profileAndAvatar()
    {
        LocalFixture f;
        const UserProfile p = f.ws().createProfile(u"Ann"_s, u"ann"_s);
        auto &a = f.as(p);
        const QString picked = f.dataDir() + u"/face.png"_s;
        {
            // The inner scope closes the file, so its bytes are on disk before updateProfile reads
            // it.
            QFile out(picked);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write("img");
        }
        // Fields not given keep their value: the name and user name are unchanged below. The bio
        // is stored with its spaces, whereas a display name is trimmed.
        ok(a.updateProfile({.bio = u" about me "_s, .emojiStatus = u"\U0001F642"_s, .avatarPath = picked}));
        const UserProfile first = a.me();
        QCOMPARE(first.displayName, u"Ann"_s);
        QCOMPARE(first.username, u"ann"_s);
        QCOMPARE(first.bio, u" about me "_s);
        QVERIFY(first.avatarPath);
        const QFileInfo stored(*first.avatarPath);
        QCOMPARE(stored.dir().dirName(), u"avatars"_s);
        QVERIFY(stored.fileName().startsWith(p.id + u'-'));
        QVERIFY(stored.fileName().endsWith(u".png"_s));
        QCOMPARE(ok(a.listAvatars(p.id)).size(), 1);
        // A default AvatarInfo gives the file of the current avatar.
        QCOMPARE(ok(a.avatarFile(p.id, AvatarInfo{})), first.avatarPath);

        // The same picture again gets a new file name, and the old file is removed once replaced.
        ok(a.updateProfile({.displayName = u" Anna "_s, .avatarPath = picked}));
        const UserProfile second = a.me();
        QCOMPARE(second.displayName, u"Anna"_s);
        QCOMPARE(second.bio, u" about me "_s);
        QVERIFY(second.avatarPath != first.avatarPath);
        QVERIFY(!QFile::exists(*first.avatarPath));
        QVERIFY(QDir(stored.absolutePath()).entryList(QDir::Files).size() == 1); // no temporary left

        // One unit over the limit of 64. The refusal leaves the stored name as it was.
        QCOMPARE(outcomeOf(a.updateProfile({.displayName = QString(65, u'n')})), refused("error_invalid_name"));
        QCOMPARE(a.me().displayName, u"Anna"_s);

        // With the file gone from disk the list is empty, and deleting the avatar afterwards still
        // succeeds and clears the path.
        QFile::remove(*second.avatarPath);
        QCOMPARE(ok(a.listAvatars(p.id)).size(), 0);
        ok(a.deleteAvatar(u"local"_s));
        QVERIFY(!a.me().avatarPath);
        // A missing source is the file system's error, and nothing changes.
        QVERIFY(outcomeOf(a.updateProfile({.bio = u"x"_s, .avatarPath = picked + u".gone"_s}))
                    .startsWith(u"FileSystemException"_s));
        QCOMPARE(a.me().bio, u" about me "_s);
    }
};

VARNEL_TEST(TestLocalGroupsUsers)
#include "test_local_groups_users.moc"
