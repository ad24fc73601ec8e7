// SPDX-License-Identifier: GPL-3.0-or-later
#include "journey/home_steps.h"
#include "journey/journey_harness.h"
#include "test_registry.h"

#include "i18n.h"
#include "repo/local_repository.h"
#include "repo/local_workspace.h"
#include "repo/messenger_repository.h"

#include <QQuickItem>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

// A group of three local profiles managed from its information panel: renamed, a member
// removed, another member's direct chat opened from his row, and at last left.
class TestJourneyChatInfo : public QObject
{
    Q_OBJECT

    // Scrolls the panel so that the item stands in its view, as the wheel would.
    static bool scrollTo(Journey &journey, const QString &name)
    {
        auto *flick = qobject_cast<QQuickItem *>(journey.find(u"chatInfoFlick"_s));
        QQuickItem *target = journey.item(name);
        if (!flick || !target)
            return false;
        auto *content = flick->property("contentItem").value<QQuickItem *>();
        const double y = target->mapToItem(content, QPointF(0, 0)).y();
        const double most = std::max(0.0, flick->property("contentHeight").toDouble() - flick->height());
        flick->setProperty("contentY", std::clamp(y - 40, 0.0, most));
        return true;
    }
    static bool clickInPanel(Journey &journey, const QString &name)
    {
        return journey.waitForShown(name) && scrollTo(journey, name) && journey.click(name);
    }
    static bool confirm(Journey &journey)
    {
        return journey.waitForShown(u"confirmDialog"_s) && journey.click(u"confirmOk"_s)
            && journey.waitUntilGone(u"confirmDialog"_s);
    }
    static bool openInfo(Journey &journey, const QString &chatId)
    {
        return journey.waitForPagesSettled() && journey.click(u"homeChat_"_s + chatId)
            && journey.waitForShown(u"chatHeaderInfo"_s) && journey.click(u"chatHeaderInfo"_s)
            && journey.waitForShown(u"chatInfoPage"_s) && journey.waitForShown(u"chatInfoTitle"_s)
            && journey.waitForPagesSettled();
    }

private Q_SLOTS:
    void init() { JOURNEY_SKIP_WITHOUT_KEYRING(); }

    void renameRemoveOpenAndLeaveAGroup()
    {
        Journey journey;
        JOURNEY_VERIFY(journey, home_steps::startWithLocalDemo(journey));
        LocalWorkspace &ws = *journey.state().local();
        const QList<UserProfile> people = ws.profiles();
        const UserProfile &alice = people[0], &boris = people[1], &vika = people[2];
        const QString group = LocalDemoRepository(ws, alice.id).createGroupSync(u"Trip"_s, {boris.id, vika.id}).id;

        QVERIFY(journey.click(u"profileCard_"_s + alice.id));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"homeChat_"_s + group));
        JOURNEY_VERIFY(journey, openInfo(journey, group));
        QCOMPARE(journey.text(u"chatInfoTitle"_s), u"Trip"_s);
        QCOMPARE(journey.text(u"chatInfoMembersHeader"_s), ::tr(u"members_count"_s, {{u"n"_s, 3}}));
        // The owner's own row: "(you)" and no remove button; the others have one.
        QCOMPARE(journey.text(u"chatInfoMember_"_s + alice.id + u"/memberTitle"_s),
                 alice.displayName + u" ("_s + ::tr(u"you"_s) + u')');
        QVERIFY(!journey.isShown(u"chatInfoMember_"_s + alice.id + u"/memberRemove"_s));
        QVERIFY(journey.isShown(u"chatInfoMember_"_s + vika.id + u"/memberRemove"_s));

        // Renamed through the prompt: the panel and the list follow.
        QVERIFY(clickInPanel(journey, u"chatInfoRename"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"promptDialog"_s));
        QVERIFY(journey.typeInto(u"promptField"_s, u"Lake trip"_s));
        QVERIFY(journey.click(u"promptOk"_s));
        JOURNEY_VERIFY(journey, journey.waitForText(u"chatInfoTitle"_s, u"Lake trip"_s));

        // Vika removed after the confirmation.
        QVERIFY(clickInPanel(journey, u"chatInfoMember_"_s + vika.id + u"/memberRemove"_s));
        JOURNEY_VERIFY(journey, confirm(journey));
        JOURNEY_VERIFY(journey, journey.waitUntilGone(u"chatInfoMember_"_s + vika.id));
        JOURNEY_VERIFY(journey, journey.waitForText(u"chatInfoMembersHeader"_s, ::tr(u"members_count"_s, {{u"n"_s, 2}})));

        // Boris's row opens the direct chat with him in place of the page.
        QVERIFY(clickInPanel(journey, u"chatInfoMember_"_s + boris.id));
        JOURNEY_VERIFY(journey, journey.waitUntilGone(u"chatInfoPage"_s));
        JOURNEY_VERIFY(journey, journey.waitForText(u"chatTitle"_s, boris.displayName));

        // Leaving: confirmed, the page closes and the group's row leaves Alice's list.
        JOURNEY_VERIFY(journey, openInfo(journey, group));
        QVERIFY(clickInPanel(journey, u"chatInfoLeave"_s));
        JOURNEY_VERIFY(journey, confirm(journey));
        JOURNEY_VERIFY(journey, journey.waitUntilGone(u"chatInfoPage"_s));
        JOURNEY_VERIFY(journey, journey.waitUntilGone(u"homeChat_"_s + group));
        QVERIFY(journey.isShown(u"homeChat_"_s + QCoro::waitFor(journey.state().repo()->openDirect(boris.id)).id));
        const std::optional<Chat> left = QCoro::waitFor(LocalDemoRepository(ws, boris.id).getChat(group));
        QVERIFY(left && left->title == u"Lake trip"_s && !left->member(alice.id) && !left->member(vika.id));
    }
};

VARNEL_TEST(TestJourneyChatInfo)
#include "test_journey_chat_info.moc"
