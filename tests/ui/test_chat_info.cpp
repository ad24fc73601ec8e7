// SPDX-License-Identifier: GPL-3.0-or-later
#include "local_chats_fixture.h"
#include "test_registry.h"

#include "core/errors.h"
#include "i18n.h"
#include "ui/chat_info/chat_info_entries.h"
#include "ui/chat_info/chat_info_state.h"
#include "ui/chat_info/safety_number_text.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// Checks the chat info panel on two levels. The first test class feeds hand-built chats to the
// functions that choose the entries, member rows and security card, and strings to the grouping of
// safety numbers. The second drives a ChatInfoState over profiles of a local fixture, with a fresh
// group and direct chat for each row. Its flows take their dialog answers from queues in the
// fixture's host, so an answer must be queued before its flow starts. Results are then read both
// from the repository and from the panel, which catches up only after a reload.
Q_DECLARE_METATYPE(Chat)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

ChatMember member(const QString &id, const QString &role, const QString &bio = {})
{
    ChatMember m;
    m.userId = id;
    m.role = role;
    m.user = UserProfile{.id = id, .username = id.toLower(), .displayName = id, .bio = bio};
    return m;
}

// Only groups get a title; a direct chat keeps it empty. The id is the same for every chat built
// here, so these chats suit functions that look at one chat at a time.
Chat chatOf(ChatType type, QList<ChatMember> members, bool e2ee = false)
{
    Chat chat;
    chat.id = u"c1"_s;
    chat.type = type;
    chat.title = type == ChatType::group ? u"Team"_s : QString();
    chat.members = std::move(members);
    chat.e2ee = e2ee;
    return chat;
}

// The group of the checks: owner O, administrators A and M, member X.
Chat staffedGroup()
{
    // The order matters, since the member row checks compare by position. Two administrators are
    // needed to show that one may remove the other.
    return chatOf(ChatType::group, {member(u"O"_s, u"owner"_s), member(u"A"_s, u"admin"_s), member(u"M"_s, u"admin"_s),
                                    member(u"X"_s, u"member"_s)});
}

// The three lists are the parts common to every expected result. They are joined with the entries
// in between and compared as a whole, so a wrong order fails as well as a missing entry.
const QStringList head{u"header"_s, u"avatar"_s, u"title"_s};
const QStringList prefs{u"divider"_s, u"mute"_s, u"pin"_s, u"archive"_s};
const QStringList tail{u"shared"_s, u"end"_s};

} // namespace

// What the panel shows for each kind of chat and viewer, and the grouping of safety numbers.
class TestChatInfoEntries : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void entriesByChatKindAndRole_data()
    {
        QTest::addColumn<Chat>("chat");
        QTest::addColumn<QString>("me");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QStringList>("entries");
        // Saved messages are a direct chat whose only member is the viewer.
        const Chat saved = chatOf(ChatType::direct, {member(u"M"_s, u"member"_s)});
        const Chat direct = chatOf(ChatType::direct, {member(u"M"_s, u"member"_s), member(u"P"_s, u"member"_s)});
        const Chat withBio =
            chatOf(ChatType::direct, {member(u"M"_s, u"member"_s), member(u"P"_s, u"member"_s, u"hi there"_s)});
        const QStringList security{u"security"_s};
        // With no peer there is neither a username nor a safety number, even online.
        QTest::newRow("saved messages") << saved << u"M"_s << true << head + security + prefs + tail;
        QTest::newRow("direct, local profile") << direct << u"M"_s << false
                                               << head + QStringList{u"username"_s, u"security"_s} + prefs + tail;
        // Safety numbers need both a peer and an online repository; the online groups below do not
        // get the entry.
        QTest::newRow("direct, online: safety numbers")
            << direct << u"M"_s << true << head + QStringList{u"username"_s, u"security"_s, u"safety"_s} + prefs + tail;
        QTest::newRow("direct with a bio")
            << withBio << u"M"_s << false << head + QStringList{u"username"_s, u"bio"_s, u"security"_s} + prefs + tail;
        const QStringList plainGroup{u"group_divider"_s, u"members_header"_s, u"members"_s, u"leave"_s};
        // Administrators get two entries more than plain members: rename before the members header
        // and add_members after it.
        const QStringList adminGroup{u"group_divider"_s, u"rename"_s, u"members_header"_s, u"add_members"_s,
                                     u"members"_s, u"leave"_s};
        QTest::newRow("group, plain member") << staffedGroup() << u"X"_s << true
                                             << head + security + prefs + plainGroup + tail;
        QTest::newRow("group, administrator") << staffedGroup() << u"M"_s << true
                                              << head + security + prefs + adminGroup + tail;
        // The owner gets the same entries as an administrator, and being offline takes nothing
        // away from a group.
        QTest::newRow("group, owner, local") << staffedGroup() << u"O"_s << false
                                             << head + security + prefs + adminGroup + tail;
        // A viewer missing from the member list is treated like a plain member, so even the leave
        // entry is there.
        QTest::newRow("group, not a member") << staffedGroup() << u"Z"_s << true
                                             << head + security + prefs + plainGroup + tail;
    }
    void entriesByChatKindAndRole()
    {
        QFETCH(Chat, chat);
        QFETCH(QString, me);
        QFETCH(bool, online);
        QFETCH(QStringList, entries);
        QCOMPARE(chat_info::visibleEntries(chat, me, online), entries);
    }

    // Remove buttons: administrators on every row but their own and the owner's; the owner on
    // every row but his own; plain members nowhere. Only the own row ignores taps.
    void memberRowsByViewer_data()
    {
        QTest::addColumn<QString>("me");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("removable");
        // The leading colons pick the global tr; inside a QObject class the bare name would find
        // QObject::tr first.
        const QString you = u" ("_s + ::tr(u"you"_s) + u')';
        // M may remove A, the other administrator, and X, but not the owner O and not himself.
        QTest::newRow("administrator") << u"M"_s << QStringList{u"O"_s, u"A"_s, u"M"_s + you, u"X"_s}
                                       << QStringList{u"A"_s, u"X"_s};
        QTest::newRow("owner") << u"O"_s << QStringList{u"O"_s + you, u"A"_s, u"M"_s, u"X"_s}
                               << QStringList{u"A"_s, u"M"_s, u"X"_s};
        QTest::newRow("plain member") << u"X"_s << QStringList{u"O"_s, u"A"_s, u"M"_s, u"X"_s + you} << QStringList();
    }
    void memberRowsByViewer()
    {
        QFETCH(QString, me);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, removable);
        const QList<chat_info::MemberRow> rows = chat_info::memberRows(staffedGroup(), me);
        QStringList gotTitles, gotRemovable, tappable;
        for (const chat_info::MemberRow &row : rows) {
            gotTitles << row.title;
            if (row.canRemove)
                gotRemovable << row.userId;
            if (row.tappable)
                tappable << row.userId;
            // The own flag is checked on every row here, because the lists below only cover
            // titles, removal and taps.
            QCOMPARE(row.own, row.userId == me);
        }
        QCOMPARE(gotTitles, titles);
        QCOMPARE(gotRemovable, removable);
        // Everyone but the viewer can be tapped, whatever the viewer's role, so the expected list
        // needs no column of its own.
        QStringList others{u"O"_s, u"A"_s, u"M"_s, u"X"_s};
        others.removeAll(me);
        QCOMPARE(tappable, others);
        QStringList roles;
        for (const chat_info::MemberRow &row : rows)
            roles << row.roleKey;
        // The roles do not depend on the viewer. The outer parentheses keep the preprocessor from
        // splitting the braced list at its commas into separate macro arguments.
        QCOMPARE(roles, (QStringList{u"role_owner"_s, u"role_admin"_s, u"role_admin"_s, u"role_member"_s}));
    }

    void securityCardByRepositoryAndEncryption_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("e2ee");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("title");
        // The end-to-end flag is set here on purpose: a local repository gets the local card all
        // the same.
        QTest::newRow("local, whatever the flag") << false << true << u"phone_lock"_s << u"sec_local_title"_s;
        QTest::newRow("online, end to end") << true << true << u"lock"_s << u"sec_e2ee_title"_s;
        QTest::newRow("online, transport only") << true << false << u"lock_open"_s << u"sec_tls_title"_s;
    }
    void securityCardByRepositoryAndEncryption()
    {
        QFETCH(bool, online);
        QFETCH(bool, e2ee);
        QFETCH(QString, icon);
        QFETCH(QString, title);
        const chat_info::SecurityCard card =
            chat_info::securityCard(chatOf(ChatType::direct, {member(u"M"_s, u"member"_s)}, e2ee), online);
        QCOMPARE(card.icon, icon);
        QCOMPARE(card.titleKey, title);
        // The text key follows from the title key, for example sec_tls_title goes with
        // sec_tls_text.
        QCOMPARE(card.textKey, QString(title).replace(u"_title"_s, u"_text"_s));
    }

    void safetyNumberGroups_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("grouped");
        const QString sixty = u"123456789012345678901234567890123456789012345678901234567890"_s;
        QTest::newRow("60 digits: 12 groups of 5")
            << sixty << u"12345 67890 12345 67890 12345 67890 12345 67890 12345 67890 12345 67890"_s;
        // Whitespace is dropped before the cutting, so groups in the input do not survive: the 15
        // digits left become three groups of five.
        QTest::newRow("spaces and line breaks go first")
            << u"1234 5\n67890\t123 45 \r\n"_s << u"12345 67890 12345"_s;
        QTest::newRow("a short last group") << u"1234567"_s << u"12345 67"_s;
        QTest::newRow("exactly five") << u"12345"_s << u"12345"_s;
        // Whitespace alone leaves no digits, and the result is empty with no stray separator.
        QTest::newRow("nothing") << u" \n "_s << QString();
    }
    void safetyNumberGroups()
    {
        QFETCH(QString, text);
        QFETCH(QString, grouped);
        QCOMPARE(groupSafetyNumber(text), grouped);
    }
};

// A repository whose member removals fail, for the leaving that closes the panel regardless.
class RefusingRemovals : public LocalDemoRepository
{
public:
    using LocalDemoRepository::LocalDemoRepository;
    QCoro::Task<void> removeMember(QString, QString) override
    {
        // The co_return after the throw is never reached, but it makes this function a coroutine.
        // The exception is therefore kept in the task and appears where the task is awaited, as
        // with a real failure; without it the call itself would throw.
        throw RepositoryException(u"error_network"_s);
        co_return;
    }
};

// The panel's state over real local profiles: loading and reloading on the repository's
// events, and the flows it starts through the scripted dialogs.
class TestChatInfoState : public QObject
{
    Q_OBJECT

    LocalChatsFixture _f;
    QString _team, _direct;

    // Returns a panel that has finished its first load, so that signal spies attached afterwards
    // do not count it. The state is given the repository's address, so the repository has to
    // outlive it.
    std::unique_ptr<ChatInfoState> open(MessengerRepository &repo, const QString &chatId)
    {
        auto state = std::make_unique<ChatInfoState>();
        state->setChatId(chatId);
        state->setRepository(&repo);
        // QTRY_VERIFY leaves the enclosing function with a plain return when it fails, which would
        // not compile in a function that returns a pointer; the lambda takes that return.
        [&] { QTRY_VERIFY(state->loaded()); }();
        return state;
    }
    // Reads the members from the repository, not from the panel, so the checks see what was
    // stored. The group must exist for the given repository, because the result is dereferenced
    // without a test.
    QStringList memberIds(MessengerRepository &repo)
    {
        QStringList ids;
        const std::optional<Chat> chat = QCoro::waitFor(repo.getChat(_team));
        for (const ChatMember &m : chat->members)
            ids << m.userId;
        return ids;
    }

private Q_SLOTS:
    void init()
    {
        // The fixture must be started first, since the chats are created through its profiles.
        // Alice creates the group and so becomes its owner; with Boris and Vika it has three
        // members.
        _f.start();
        _team = _f.asAlice->createGroupSync(u"Team"_s, {_f.boris.id, _f.vika.id}).id;
        _direct = _f.asAlice->openDirectSync(_f.boris.id).id;
    }
    void cleanup() { _f.stop(); }

    void aDirectChatOfALocalProfile()
    {
        auto state = open(*_f.asAlice, _direct);
        QCOMPARE(state->title(), u"Boris"_s);
        QCOMPARE(state->username(), u"@boris"_s);
        QVERIFY(state->hasPeer());
        QCOMPARE(state->peerId(), _f.boris.id);
        QVERIFY(!state->isGroup());
        QVERIFY(!state->online());
        QVERIFY(!state->entries().contains(u"safety"_s));
        QCOMPARE(state->securityCardValue().value(u"title"_s).toString(), ::tr(u"sec_local_title"_s));
    }

    // The switch values are those of the chat as loaded: a change does not move them before
    // the repository's event has made the panel load the chat again.
    void switchesFollowTheReload_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("mute") << 0;
        QTest::newRow("pin") << 1;
        QTest::newRow("archive") << 2;
    }
    void switchesFollowTheReload()
    {
        QFETCH(int, which);
        auto state = open(*_f.asAlice, _team);
        const auto value = [&] { return which == 0 ? state->muted() : which == 1 ? state->pinned() : state->archived(); };
        QVERIFY(!value());
        QSignalSpy reloaded(state.get(), &ChatInfoState::chatChanged);
        if (which == 0)
            state->setMuted(true);
        else if (which == 1)
            state->setPinned(true);
        else
            state->setArchived(true);
        // No event is processed between the setter and these two checks, so a value that has
        // already moved would mean the panel changed it by itself instead of waiting for the
        // reload.
        QVERIFY(!value());
        QVERIFY(reloaded.isEmpty());
        QTRY_VERIFY(value());
        const Chat stored = *QCoro::waitFor(_f.asAlice->getChat(_team));
        QCOMPARE(which == 0 ? stored.muted : which == 1 ? stored.pinned : stored.archived, true);
    }

    // Each change of the chats and each change of this chat's messages loads it again; other
    // chats' messages do not.
    void reloadsOnItsEvents()
    {
        auto state = open(*_f.asAlice, _team);
        QSignalSpy reloaded(state.get(), &ChatInfoState::chatChanged);
        _f.send(*_f.asAlice, _direct, {u"elsewhere"_s});
        _f.settle();
        // The count reached so far is the baseline, so a reload from the earlier steps cannot pass
        // for the one that Boris's message has to cause.
        const qsizetype afterOther = reloaded.size();
        _f.asBoris->sendTextSync(_team, u"here"_s);
        QTRY_VERIFY(reloaded.size() > afterOther);
        QCOMPARE(state->title(), u"Team"_s);
        QCOMPARE(state->memberCount(), 3);
    }

    // Spaces only change nothing; a title goes to the repository as typed.
    void renameThroughThePrompt_data()
    {
        // An empty optional stands for a cancelled prompt, which differs from a prompt confirmed
        // with blank text.
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::addColumn<QString>("title");
        QTest::newRow("cancelled") << std::optional<QString>() << u"Team"_s;
        QTest::newRow("spaces only") << std::optional<QString>(u"   "_s) << u"Team"_s;
        // The stored title comes back without the outer spaces.
        QTest::newRow("a new title") << std::optional<QString>(u"  Crew "_s) << u"Crew"_s;
    }
    void renameThroughThePrompt()
    {
        QFETCH(std::optional<QString>, answer);
        QFETCH(QString, title);
        auto state = open(*_f.asAlice, _team);
        _f.host.promptAnswers.push_back(answer);
        QCoro::waitFor(state->renameFlow());
        QCOMPARE(_f.host.prompts.size(), 1);
        QCOMPARE(_f.host.prompts.first().title, ::tr(u"rename_group"_s));
        QCOMPARE(_f.host.prompts.first().initial, u"Team"_s);
        QCOMPARE(_f.host.prompts.first().maxLength, 128);
        // The repository has the title as soon as the flow ends, while the panel may still show
        // the old one until it has reloaded; hence the waiting comparison on the next line.
        QCOMPARE(QCoro::waitFor(_f.asAlice->getChat(_team))->title, title);
        QTRY_COMPARE(state->title(), title);
        QVERIFY(_f.host.snacks.isEmpty());
    }

    // A change the repository refuses is shown and signalled; the panel stays as it was.
    void aRefusedChangeIsShown()
    {
        // Boris is a plain member of Alice's group, so the repository turns his rename down.
        auto state = open(*_f.asBoris, _team);
        QVERIFY(!state->isAdmin());
        QSignalSpy failed(state.get(), &ChatInfoState::actionFailed);
        _f.host.promptAnswers.push_back(u"Mine now"_s);
        // The flow ends normally although the change was refused: the error arrives as a signal
        // and a snack, not as an exception from the wait.
        QCoro::waitFor(state->renameFlow());
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), ::tr(u"error_forbidden"_s));
        QCOMPARE(_f.host.snacks, QStringList{::tr(u"error_forbidden"_s)});
        QCOMPARE(state->title(), u"Team"_s);
    }

    void removeAfterTheDangerConfirmation_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("declined") << false;
        QTest::newRow("confirmed") << true;
    }
    void removeAfterTheDangerConfirmation()
    {
        QFETCH(bool, yes);
        auto state = open(*_f.asAlice, _team);
        _f.host.confirmAnswers.push_back(yes);
        QCoro::waitFor(state->removeMemberFlow(_f.vika.id));
        QCOMPARE(_f.host.confirms.size(), 1);
        const ConfirmRequest &asked = _f.host.confirms.first();
        QCOMPARE(asked.title, ::tr(u"remove_member"_s));
        QCOMPARE(asked.message, ::tr(u"remove_member_confirm"_s, {{u"name"_s, u"Vika"_s}}));
        QVERIFY(asked.danger);
        // Vika is still a member exactly when the question was declined.
        QCOMPARE(memberIds(*_f.asAlice).contains(_f.vika.id), !yes);
        // Only a removal leads to a new count, from 3 to 2; after a refusal there is nothing to
        // wait for.
        if (yes)
            QTRY_COMPARE(state->memberCount(), 2);
    }

    // Leaving closes the panel once the removal ended, also when it failed.
    void leaveClosesThePanelEitherWay_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("left") << false;
        QTest::newRow("removal failed") << true;
    }
    void leaveClosesThePanelEitherWay()
    {
        QFETCH(bool, refused);
        // Works on the same local store under Boris's id, so it finds the same group and differs
        // only in removeMember. It is declared before the panel state and therefore destroyed
        // after it.
        RefusingRemovals refusing(*_f.state->local(), _f.boris.id);
        // The cast gives both branches the base type, so the reference binds to the existing
        // repository.
        MessengerRepository &repo = refused ? static_cast<MessengerRepository &>(refusing) : *_f.asBoris;
        auto state = open(repo, _team);
        QSignalSpy closed(state.get(), &ChatInfoState::closeRequested);
        // The first round declines and must not close the panel; the second confirms. One signal
        // at the end thus belongs to the confirmed round alone.
        _f.host.confirmAnswers.push_back(false);
        QCoro::waitFor(state->leaveFlow());
        QVERIFY(closed.isEmpty());
        _f.host.confirmAnswers.push_back(true);
        QCoro::waitFor(state->leaveFlow());
        QCOMPARE(closed.size(), 1);
        QCOMPARE(_f.host.confirms.last().title, ::tr(u"leave_group"_s));
        QCOMPARE(_f.host.confirms.last().message, ::tr(u"leave_group_confirm"_s));
        QVERIFY(_f.host.confirms.last().danger);
        // Read through Alice, who stays in the group in both rows. Boris is still listed only when
        // the removal failed, and only then is there a snack with the error.
        QCOMPARE(memberIds(*_f.asAlice).contains(_f.boris.id), refused);
        QCOMPARE(_f.host.snacks, refused ? QStringList{::tr(u"error_network"_s)} : QStringList());
    }

    // The picker excludes every current member; cancelling or picking nobody adds nobody.
    void addMembersThroughThePicker_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("pickGleb");
        QTest::newRow("cancelled") << true << false;
        // Confirming with nobody picked gives an empty list, not an empty optional, and must
        // change nothing either.
        QTest::newRow("nobody picked") << false << false;
        QTest::newRow("one picked") << false << true;
    }
    void addMembersThroughThePicker()
    {
        QFETCH(bool, cancel);
        QFETCH(bool, pickGleb);
        const UserProfile gleb = _f.state->local()->createProfile(u"Gleb"_s, u"gleb"_s);
        auto state = open(*_f.asAlice, _team);
        QStringList answer;
        if (pickGleb)
            answer << gleb.id;
        _f.host.pickUsersAnswers.push_back(cancel ? std::nullopt : std::optional<QStringList>(answer));
        QCoro::waitFor(state->addMembersFlow());
        QCOMPARE(_f.host.pickUsersRequests.size(), 1);
        const PickUsersRequest &asked = _f.host.pickUsersRequests.first();
        // Compares addresses: the picker has to search the very repository the panel works on.
        QCOMPARE(asked.repository, static_cast<MessengerRepository *>(_f.asAlice.get()));
        QCOMPARE(asked.exclude, (QStringList{_f.alice.id, _f.boris.id, _f.vika.id}));
        QCOMPARE(memberIds(*_f.asAlice).contains(gleb.id), pickGleb);
        // The three members plus Gleb make 4, seen by the panel only after its reload.
        if (pickGleb)
            QTRY_COMPARE(state->memberCount(), 4);
        QVERIFY(_f.host.snacks.isEmpty());
    }

    // A member's row opens the direct chat with him; the own row does nothing.
    void memberRowsOpenDirectChats()
    {
        auto state = open(*_f.asAlice, _team);
        QSignalSpy selected(state.get(), &ChatInfoState::chatSelected);
        // Alice is the viewer, so her own id must not select a chat.
        QCoro::waitFor(state->openMemberFlow(_f.alice.id));
        QVERIFY(selected.isEmpty());
        QCoro::waitFor(state->openMemberFlow(_f.vika.id));
        QCOMPARE(selected.size(), 1);
        // The signal's first argument is the id of the chat to open; loading that chat shows that
        // Vika is the peer on Alice's side.
        const Chat direct = *QCoro::waitFor(_f.asAlice->getChat(selected.first().first().toString()));
        QCOMPARE(direct.peer(_f.alice.id)->id, _f.vika.id);
        const QVariantList rows = state->memberRowValues();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.first().toMap().value(u"title"_s).toString(), u"Alice ("_s + ::tr(u"you"_s) + u')');
        QCOMPARE(rows.first().toMap().value(u"role"_s).toString(), ::tr(u"role_owner"_s));
    }
};

// The moc output included at the end serves both test classes; it is needed because classes with
// Q_OBJECT are defined in a source file and not in a header.
VARNEL_TEST(TestChatInfoEntries)
VARNEL_TEST(TestChatInfoState)
#include "test_chat_info.moc"
