// SPDX-License-Identifier: GPL-3.0-or-later
#include "journey/home_steps.h"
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

// The id of the newest row of the open chat.
QString newestId(Journey &journey)
{
    QObject *view = journey.find(u"chatView"_s);
    QObject *state = view ? view->property("viewState").value<QObject *>() : nullptr;
    QObject *model = state ? state->property("messages").value<QObject *>() : nullptr;
    QString id;
    if (model)
        QMetaObject::invokeMethod(model, "idAt", Q_RETURN_ARG(QString, id), Q_ARG(int, 0));
    return id;
}

} // namespace

// Writing and acting on messages as a user does, with two local profiles on one computer: Alice
// writes and corrects with Arrow Up, replies from the menu, reacts, pins and deletes her own
// message for everyone; then Boris finds the chat unread and sees all of it.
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
        JOURNEY_VERIFY(journey, journey.waitForShown(u"composerField"_s));

        // She writes, sends with Enter, and corrects it with Arrow Up.
        QVERIFY(journey.typeInto(u"composerField"_s, u"hello Boris"_s));
        journey.press(Qt::Key_Return);
        QVERIFY(journey.waitForText(u"composerField"_s, QString()));
        QString hello;
        QVERIFY(journey.waitFor([&] { return !(hello = newestId(journey)).isEmpty() && messageOf(journey, hello).value(u"text"_s) == u"hello Boris"_s; }));
        journey.press(Qt::Key_Up);
        QVERIFY(journey.waitForText(u"composerField"_s, u"hello Boris"_s));
        journey.type(u"!"_s);
        journey.press(Qt::Key_Return);
        QVERIFY(journey.waitFor([&] { return messageOf(journey, hello).value(u"text"_s) == u"hello Boris!"_s; }));

        // Reply from the menu: the composer shows the question; the answer quotes it.
        JOURNEY_VERIFY(journey, chooseFromMenu(journey, question, u"messageMenu_reply"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"composerStrip"_s));
        QVERIFY(journey.click(u"composerField"_s));
        journey.type(u"yes, at nine"_s);
        journey.press(Qt::Key_Return);
        JOURNEY_VERIFY(journey, journey.waitUntilGone(u"composerStrip"_s));
        QString answer;
        QVERIFY(journey.waitFor([&] { return !(answer = newestId(journey)).isEmpty() && messageOf(journey, answer).value(u"text"_s) == u"yes, at nine"_s; }));
        QCOMPARE(messageOf(journey, answer).value(u"replyToId"_s).toString(), question);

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
        JOURNEY_VERIFY(journey, home_steps::leave(journey));
        QVERIFY(journey.click(u"profileCard_"_s + boris.id));
        // Unread first: her two messages wait for him in the list.
        JOURNEY_VERIFY(journey, journey.waitForText(u"homeUnread_"_s + chatId + u"/unreadCount"_s, u"2"_s));
        QVERIFY(journey.click(u"homeChat_"_s + chatId));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"bubble_"_s + answer + u"/quoteText"_s));
        QVERIFY(journey.waitFor([&] { return messageOf(journey, hello).value(u"text"_s) == u"hello Boris!"_s; }));
        QVERIFY(messageOf(journey, hello).value(u"editedAt"_s).isValid());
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
