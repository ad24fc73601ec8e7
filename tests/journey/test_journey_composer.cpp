// SPDX-License-Identifier: GPL-3.0-or-later
#include "journey/home_steps.h"
#include "journey/journey_harness.h"
#include "test_registry.h"

#include "repo/local_repository.h"
#include "repo/local_workspace.h"
#include "repo/messenger_repository.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Writing as a user does: one local profile types a message, sends it with Enter and corrects
// it with Arrow Up; the other profile of the same computer reads the corrected text.
class TestJourneyComposer : public QObject
{
    Q_OBJECT

    static std::optional<Message> newestOf(Journey &journey, const QString &chatId)
    {
        const QList<Message> list = QCoro::waitFor(journey.state().repo()->loadMessages(chatId, 1));
        return list.isEmpty() ? std::nullopt : std::optional(list.last());
    }

private Q_SLOTS:
    void init() { JOURNEY_SKIP_WITHOUT_KEYRING(); }

    void writeAndCorrectThenTheOtherReads()
    {
        Journey journey;
        QString chatId;
        UserProfile alice, boris;
        {
            auto previous = journey.earlierRun();
            QCoro::waitFor(previous->enterLocal());
            const QList<UserProfile> people = previous->local()->seedDemo();
            alice = people[0];
            boris = people[1];
            LocalDemoRepository asAlice(*previous->local(), alice.id);
            chatId = asAlice.openDirectSync(boris.id).id;
            QCoro::waitFor(previous->selectLocalProfile(alice.id));
        }
        JOURNEY_VERIFY(journey, journey.start());
        JOURNEY_VERIFY(journey, journey.waitForShown(u"homeChat_"_s + chatId));
        QVERIFY(journey.click(u"homeChat_"_s + chatId));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"composerField"_s));

        // Typed and sent with Enter: the field empties, the message is in the list.
        QVERIFY(journey.typeInto(u"composerField"_s, u"See you at nine"_s));
        journey.press(Qt::Key_Return);
        QVERIFY(journey.waitForText(u"composerField"_s, QString()));
        std::optional<Message> sent;
        QVERIFY(journey.waitFor([&] { return (sent = newestOf(journey, chatId)) && sent->text == u"See you at nine"_s; }));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"bubble_"_s + sent->id));

        // Arrow Up brings it back for editing; the correction replaces it in place.
        journey.press(Qt::Key_Up);
        QVERIFY(journey.waitForText(u"composerField"_s, u"See you at nine"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"composerStrip"_s));
        journey.type(u"-thirty"_s);
        journey.press(Qt::Key_Return);
        QVERIFY(journey.waitForText(u"composerField"_s, QString()));
        JOURNEY_VERIFY(journey, journey.waitUntilGone(u"composerStrip"_s));
        QVERIFY(journey.waitFor([&] {
            const std::optional<Message> now = newestOf(journey, chatId);
            return now && now->id == sent->id && now->text == u"See you at nine-thirty"_s && now->editedAt;
        }));

        // The other profile of this computer reads the corrected message.
        JOURNEY_VERIFY(journey, home_steps::leave(journey));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"profileCard_"_s + boris.id));
        QVERIFY(journey.click(u"profileCard_"_s + boris.id));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"homeChat_"_s + chatId));
        QVERIFY(journey.click(u"homeChat_"_s + chatId));
        const QString text = u"bubble_"_s + sent->id + u"/messageText"_s;
        JOURNEY_VERIFY(journey, journey.waitForShown(text));
        QVERIFY(journey.waitFor([&] { return journey.text(text).contains(u"See you at nine-thirty"_s); }));
        QCOMPARE(journey.state().repo()->meId(), boris.id);
    }
};

VARNEL_TEST(TestJourneyComposer)
#include "test_journey_composer.moc"
