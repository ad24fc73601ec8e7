// SPDX-License-Identifier: GPL-3.0-or-later
#include "journey/home_steps.h"
#include "journey/journey_harness.h"
#include "test_registry.h"

#include "repo/local_workspace.h"
#include "repo/messenger_repository.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The home screen as a user meets it on a first start: local mode, the demo profiles, a chat
// opened from the list, a message sent, and the other profile finding it unread in its list.
class TestJourneyHome : public QObject
{
    Q_OBJECT

    // The direct chat of the two profiles, as the current repository lists it.
    static QString directChatWith(Journey &journey, const QString &userId)
    {
        const QList<Chat> chats = QCoro::waitFor(journey.state().repo()->listChats());
        for (const Chat &chat : chats) {
            if (chat.type == ChatType::direct && chat.member(userId))
                return chat.id;
        }
        return {};
    }

private Q_SLOTS:
    void init() { JOURNEY_SKIP_WITHOUT_KEYRING(); }

    void sendThenTheOtherProfileFindsItUnread()
    {
        Journey journey;
        JOURNEY_VERIFY(journey, journey.start());
        JOURNEY_VERIFY(journey, journey.click(u"modeLocal"_s));
        JOURNEY_VERIFY(journey, journey.click(u"createDemo"_s));
        QVERIFY(journey.waitFor([&] { return journey.state().local()->profiles().size() == 3; }));
        const QList<UserProfile> people = journey.state().local()->profiles();
        const UserProfile &alice = people[0];
        const UserProfile &boris = people[1];

        // Alice's home: the wide layout with the chat list and the empty pane.
        QVERIFY(journey.click(u"profileCard_"_s + alice.id));
        JOURNEY_VERIFY(journey, home_steps::showsUser(journey, alice.displayName));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"homeWide"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"homeEmptyPane"_s));
        const QString chatId = directChatWith(journey, boris.id);
        QVERIFY(!chatId.isEmpty());

        // The chat opens beside the list; the message goes out with Enter.
        QVERIFY(journey.click(u"homeChat_"_s + chatId));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"chatView"_s));
        JOURNEY_VERIFY(journey, !journey.isShown(u"homeEmptyPane"_s));
        QVERIFY(journey.typeInto(u"composerField"_s, u"Lunch at one?"_s));
        journey.press(Qt::Key_Return);
        QVERIFY(journey.waitForText(u"composerField"_s, QString()));
        // The row follows: my message is its preview now.
        QVERIFY(journey.waitFor([&] {
            return journey.text(u"homeChat_"_s + chatId + u"/rowPreview"_s).contains(u"Lunch at one?"_s);
        }));

        // Boris finds it unread at the top of his list.
        JOURNEY_VERIFY(journey, journey.click(u"homeMenu"_s));
        JOURNEY_VERIFY(journey, journey.click(u"drawerSwitchProfile"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"localProfilesScreen"_s));
        QVERIFY(journey.click(u"profileCard_"_s + boris.id));
        JOURNEY_VERIFY(journey, home_steps::showsUser(journey, boris.displayName));
        JOURNEY_VERIFY(journey, journey.waitForText(u"homeUnread_"_s + chatId + u"/unreadCount"_s, u"1"_s));
        QVERIFY(journey.text(u"homeChat_"_s + chatId + u"/rowPreview"_s).contains(u"Lunch at one?"_s));
        QVERIFY(!journey.isShown(u"chatView"_s));
    }
};

VARNEL_TEST(TestJourneyHome)
#include "test_journey_home.moc"
