// SPDX-License-Identifier: GPL-3.0-or-later
#include "journey/journey_harness.h"
#include "test_registry.h"

#include "repo/local_repository.h"
#include "repo/local_workspace.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QVariantMap messageOf(Journey &journey, const QString &id)
{
    QQuickItem *bubble = journey.item(u"bubble_"_s + id);
    return bubble ? bubble->property("message").toMap() : QVariantMap();
}

// A right click on the bubble, then the menu entry.
bool chooseFromMenu(Journey &journey, const QString &messageId, const QString &entry)
{
    return journey.click(u"bubble_"_s + messageId, Qt::RightButton) && journey.waitForShown(u"messageMenu"_s)
        && journey.click(entry) && journey.waitUntilGone(u"messageMenu"_s);
}

} // namespace

// Acting on messages as a user does, with two local profiles on one computer: Alice replies
// from the menu, reacts, pins and deletes her own message for everyone; then Boris opens the
// same chat and sees all of it.
class TestJourneyMessageActions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { JOURNEY_SKIP_WITHOUT_KEYRING(); }

    void actOnMessagesThenTheOtherSeesIt()
    {
        Journey journey;
        UserProfile alice, boris;
        QString chatId, question, mistake;
        {
            auto previous = journey.earlierRun();
            QCoro::waitFor(previous->enterLocal());
            LocalWorkspace &ws = *previous->local();
            alice = ws.createProfile(u"Alice"_s, u"alice"_s);
            boris = ws.createProfile(u"Boris"_s, u"boris"_s);
            LocalDemoRepository asAlice(ws, alice.id), asBoris(ws, boris.id);
            chatId = asBoris.openDirectSync(alice.id).id;
            journey.clock().advance(60'000);
            question = asBoris.sendTextSync(chatId, u"are we meeting today?"_s).id;
            journey.clock().advance(60'000);
            mistake = asAlice.sendTextSync(chatId, u"wrong chat, sorry"_s).id;
            QCoro::waitFor(previous->selectLocalProfile(alice.id));
        }
        JOURNEY_VERIFY(journey, journey.start());
        QVERIFY(journey.click(u"homeChat_"_s + chatId));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"chatView"_s));
        QVERIFY(journey.waitForPagesSettled());
        QObject *actions = journey.find(u"chatView"_s)->property("actions").value<QObject *>();
        QVERIFY(actions);
        QSignalSpy replies(actions, SIGNAL(replyRequested(QString)));

        // Reply: the composer is handed the message.
        JOURNEY_VERIFY(journey, chooseFromMenu(journey, question, u"messageMenu_reply"_s));
        QCOMPARE(replies.size(), 1);
        QCOMPARE(replies.first().at(0).toString(), question);

        // A thumbs-up from the menu's first row, then a pin.
        JOURNEY_VERIFY(journey, chooseFromMenu(journey, question, u"menuReaction_\U0001F44D"_s));
        QVERIFY(journey.waitFor([&] { return messageOf(journey, question).value(u"reactions"_s).toList().size() == 1; }));
        JOURNEY_VERIFY(journey, chooseFromMenu(journey, question, u"messageMenu_pin"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"pinnedBar"_s));

        // Her own mistake goes for everyone.
        JOURNEY_VERIFY(journey, chooseFromMenu(journey, mistake, u"messageMenu_delete"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"deleteMessagesDialog"_s));
        QVERIFY(journey.click(u"deleteForEveryone"_s));
        QVERIFY(journey.click(u"deleteConfirm"_s));
        JOURNEY_VERIFY(journey, journey.waitUntilGone(u"deleteMessagesDialog"_s));
        QVERIFY(journey.waitFor([&] {
            return !journey.isShown(u"bubble_"_s + mistake) || messageOf(journey, mistake).value(u"deleted"_s).toBool();
        }));

        // Boris's turn on the same computer.
        QVERIFY(journey.click(u"chatBack"_s));
        QVERIFY(journey.waitForPagesSettled());
        JOURNEY_VERIFY(journey, journey.click(u"homeLeave"_s));
        QVERIFY(journey.click(u"profileCard_"_s + boris.id));
        QVERIFY(journey.click(u"homeChat_"_s + chatId));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"bubble_"_s + question));
        const QVariantMap seen = messageOf(journey, question);
        QVERIFY(seen.value(u"pinned"_s).toBool());
        const QVariantList reactions = seen.value(u"reactions"_s).toList();
        QCOMPARE(reactions.size(), 1);
        QCOMPARE(reactions.first().toMap().value(u"emoji"_s).toString(), u"\U0001F44D"_s);
        QCOMPARE(reactions.first().toMap().value(u"userId"_s).toString(), alice.id);
        JOURNEY_VERIFY(journey, journey.waitForShown(u"pinnedBar"_s));
        QVERIFY(!journey.isShown(u"bubble_"_s + mistake) || messageOf(journey, mistake).value(u"deleted"_s).toBool());
    }
};

VARNEL_TEST(TestJourneyMessageActions)
#include "test_journey_message_actions.moc"
