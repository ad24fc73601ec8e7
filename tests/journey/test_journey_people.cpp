// SPDX-License-Identifier: GPL-3.0-or-later
#include "journey/journey_harness.h"
#include "test_registry.h"

#include "i18n.h"
#include "repo/local_repository.h"
#include "repo/local_workspace.h"
#include "repo/messenger_repository.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Drives the real window through creating a group, following a mention to a profile and picking a
// contact, then checks the result both on screen and in the repository. Each test makes its own
// Journey and calls startAsAlice first, which seeds the data in an earlier run and then starts the
// window on it. That call also fills the fields with the seeded ids, from which the tests build
// the names of the items they click. chatOf reads a chat back through the window's current
// repository and gives nullopt when there is none, so polling conditions can call it at any
// moment.
std::optional<Chat> chatOf(Journey &journey, const QString &chatId)
{
    MessengerRepository *repo = journey.state().repo();
    return repo ? QCoro::waitFor(repo->getChat(chatId)) : std::nullopt;
}

} // namespace

// People as a user meets them in local mode over the demo seed (Алиса, Борис, Вика), as Алиса.
class TestJourneyPeople : public QObject
{
    Q_OBJECT

    QList<UserProfile> _people;
    // Set by startAsAlice to the seeded group; groupOfThree also compares with it to tell the new
    // group from the seeded one.
    QString _groupChat;
    QString _mentionMessage;

    // The demo seed, Борис mentioning Вика in the demo group, and Алиса chosen.
    bool startAsAlice(Journey &journey)
    {
        {
            // The inner scope ends the earlier run before journey.start(), so the window opens on
            // what that run left behind.
            auto previous = journey.earlierRun();
            QCoro::waitFor(previous->enterLocal());
            LocalWorkspace &ws = *previous->local();
            _people = ws.seedDemo();
            // Two repositories over one workspace, each acting as a different user. Both refer to
            // ws, so they must not outlive previous.
            LocalDemoRepository asAlice(ws, _people[0].id), asBoris(ws, _people[1].id);
            for (const Chat &chat : QCoro::waitFor(asAlice.listChats())) {
                if (chat.type == ChatType::group)
                    _groupChat = chat.id;
            }
            // One minute of journey time (60,000 ms) passes between the seed and the mention.
            journey.clock().advance(60'000);
            // The text is nothing but the mention, so profileFromMention can click the text item
            // as a whole.
            _mentionMessage = asBoris.sendTextSync(_groupChat, u"@"_s + _people[2].username).id;
            QCoro::waitFor(previous->selectLocalProfile(_people[0].id));
        }
        return journey.start() && journey.waitForShown(u"homeScreen"_s) && journey.waitForPagesSettled();
    }

private Q_SLOTS:
    void init() { JOURNEY_SKIP_WITHOUT_KEYRING(); }

    // The list pane's new-chat button, "new_group", two members ticked, a title: the group of three opens. Renaming,
    // removing a member and leaving belong to the chat's information panel, which is not here
    // yet: the repository does them and the screen follows.
    void groupOfThree()
    {
        Journey journey;
        JOURNEY_VERIFY(journey, startAsAlice(journey));
        const UserProfile &boris = _people[1], &vika = _people[2];
        QVERIFY(journey.click(u"homeNewChat"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"newChatUser_"_s + vika.id));
        QVERIFY(journey.click(u"newChatNewGroup"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"pickUser_"_s + boris.id));
        QVERIFY(journey.click(u"pickUser_"_s + vika.id));
        QVERIFY(journey.click(u"pickUser_"_s + boris.id));
        // The chip of the last user ticked shows that the second tick has registered before the
        // choice is confirmed.
        JOURNEY_VERIFY(journey, journey.waitForShown(u"pickUsersChip_"_s + boris.id));
        QVERIFY(journey.click(u"pickUsersDone"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"promptField"_s));
        QVERIFY(journey.typeInto(u"promptField"_s, u"Трио"_s));
        QVERIFY(journey.click(u"promptOk"_s));
        JOURNEY_VERIFY(journey, journey.waitUntilGone(u"newChatDialog"_s));

        QString groupId;
        // The active chat changes some time after the dialog closes. Until then the id may be
        // empty, so the loop keeps reading it, and groupId holds the new id afterwards.
        QVERIFY(journey.waitFor([&] {
            groupId = journey.state().activeChatId();
            return !groupId.isEmpty() && groupId != _groupChat;
        }));
        const std::optional<Chat> group = chatOf(journey, groupId);
        QVERIFY(group);
        QCOMPARE(group->title, u"Трио"_s);
        QStringList members;
        for (const ChatMember &member : group->members)
            members << member.userId;
        members.sort();
        // Алиса was never ticked, yet she belongs to the group as its creator. Both lists are
        // sorted because the order of members does not matter here.
        QStringList expected{_people[0].id, vika.id, boris.id};
        expected.sort();
        QCOMPARE(members, expected);
        JOURNEY_VERIFY(journey, journey.waitForText(u"chatTitle"_s, u"Трио"_s));

        MessengerRepository *repo = journey.state().repo();
        QCoro::waitFor(repo->renameGroup(groupId, u"Квартет без одного"_s));
        JOURNEY_VERIFY(journey, journey.waitForText(u"chatTitle"_s, u"Квартет без одного"_s));
        QCoro::waitFor(repo->removeMember(groupId, vika.id));
        // Three members less Вика leaves two.
        QCOMPARE(chatOf(journey, groupId)->members.size(), 2);
        const QString me = repo->meId();
        QCoro::waitFor(repo->removeMember(groupId, me));
        const std::optional<Chat> left = chatOf(journey, groupId);
        // After leaving, either the chat is no longer returned or it is returned without this
        // user; both count as having left.
        QVERIFY(!left || !left->member(me));
    }

    // A tap on a mention opens that user's profile; "send_message" closes it and opens the chat.
    void profileFromMention()
    {
        Journey journey;
        JOURNEY_VERIFY(journey, startAsAlice(journey));
        const UserProfile &vika = _people[2];
        QVERIFY(journey.click(u"homeChat_"_s + _groupChat));
        const QString mention = u"bubble_"_s + _mentionMessage + u"/messageText"_s;
        JOURNEY_VERIFY(journey, journey.waitForShown(mention));
        QVERIFY(journey.click(mention));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"profilePage"_s));
        JOURNEY_VERIFY(journey, journey.waitForText(u"profileStatus"_s, I18n::instance().t(u"local_chat"_s)));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"profileSendMessage"_s));
        // Checked only once the send button shows, so the page is already built: another user's
        // profile offers no editing.
        QVERIFY(!journey.isShown(u"profileEdit"_s));
        QCOMPARE(journey.find(u"profileName/userNameText"_s)->property("text").toString(), vika.displayName);
        QVERIFY(!journey.isShown(u"snackText"_s));

        QVERIFY(journey.click(u"profileSendMessage"_s));
        JOURNEY_VERIFY(journey, journey.waitUntilGone(u"profilePage"_s));
        // peer() is asked from Алиса's side, so in a direct chat it must give Вика.
        QVERIFY(journey.waitFor([&] {
            const std::optional<Chat> chat = chatOf(journey, journey.state().activeChatId());
            return chat && chat->type == ChatType::direct && chat->peer(_people[0].id)
                && chat->peer(_people[0].id)->id == vika.id;
        }));
    }

    // The drawer's contacts: the filter finds a user name in capitals; a contact's row opens the
    // direct chat after the page has gone.
    void contactsOpenADirectChat()
    {
        Journey journey;
        JOURNEY_VERIFY(journey, startAsAlice(journey));
        const UserProfile &boris = _people[1], &vika = _people[2];
        QVERIFY(journey.click(u"homeMenu"_s));
        QVERIFY(journey.click(u"drawerContacts"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"contact_"_s + boris.id));
        QVERIFY(journey.typeInto(u"contactsField"_s, u"VIK"_s));
        // Борис's row going away proves the filter has taken effect; Вика's row alone would not,
        // as it could have been there before the typing.
        JOURNEY_VERIFY(journey, journey.waitUntilGone(u"contact_"_s + boris.id));
        QVERIFY(journey.click(u"contact_"_s + vika.id));
        JOURNEY_VERIFY(journey, journey.waitUntilGone(u"contactsPage"_s));
        QVERIFY(journey.waitFor([&] {
            const std::optional<Chat> chat = chatOf(journey, journey.state().activeChatId());
            return chat && chat->peer(_people[0].id) && chat->peer(_people[0].id)->id == vika.id;
        }));
    }
};

VARNEL_TEST(TestJourneyPeople)
#include "test_journey_people.moc"
