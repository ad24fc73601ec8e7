// SPDX-License-Identifier: GPL-3.0-or-later
#include "journey/home_steps.h"
#include "journey/journey_harness.h"
#include "test_registry.h"

#include "i18n.h"
#include "repo/local_repository.h"
#include "repo/local_workspace.h"
#include "ui/chat/chat_view_state.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Searching the stored messages of every chat from the home screen and opening the chat of a
// result at that message, also when it lies far before the chat's newest messages.
class TestJourneySearch : public QObject
{
    Q_OBJECT

    // The index of the search screen's row of the message, or -1.
    static int rowOf(Journey &journey, const QString &messageId)
    {
        QObject *screen = journey.find(u"searchScreen"_s);
        QObject *search = screen ? screen->property("searchState").value<QObject *>() : nullptr;
        const QVariantList rows = search ? search->property("rows").toList() : QVariantList();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (rows[i].toMap().value(u"messageId"_s).toString() == messageId)
                return int(i);
        }
        return -1;
    }
    static ChatViewState *openChat(Journey &journey)
    {
        QObject *view = journey.find(u"chatView"_s);
        return view ? view->property("viewState").value<ChatViewState *>() : nullptr;
    }
    // The chat shows the message highlighted, which it does only once the row is in view.
    static bool openedAt(Journey &journey, const QString &chatId, const QString &messageId)
    {
        return journey.waitFor([&] {
            ChatViewState *chat = openChat(journey);
            return chat && chat->chatId() == chatId && chat->highlightId() == messageId;
        });
    }

private Q_SLOTS:
    void init() { JOURNEY_SKIP_WITHOUT_KEYRING(); }

    void searchAcrossChatsAndOpenAtTheMessage()
    {
        Journey journey;
        JOURNEY_VERIFY(journey, home_steps::startWithLocalDemo(journey));
        LocalWorkspace &ws = *journey.state().local();
        const QList<UserProfile> people = ws.profiles();
        const UserProfile &alice = people[0], &boris = people[1], &vika = people[2];
        LocalDemoRepository asBoris(ws, boris.id), asVika(ws, vika.id);
        const QString direct = asBoris.openDirectSync(alice.id).id;
        const QString group = asVika.createGroupSync(u"Холм"_s, {alice.id, boris.id}).id;

        // The message sought, then enough newer ones that it lies outside the first window.
        journey.clock().advance(1000);
        const Message lighthouse = asBoris.sendTextSync(direct, u"Встречаемся у Маяка в семь"_s);
        for (int i = 0; i < ChatViewState::pageSize + 20; ++i) {
            journey.clock().advance(1000);
            asBoris.sendTextSync(direct, u"ещё новость %1"_s.arg(i));
        }
        journey.clock().advance(1000);
        const Message fromVika = asVika.sendTextSync(group, u"маяк виден с холма"_s);

        QVERIFY(journey.click(u"profileCard_"_s + alice.id));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"homeChat_"_s + direct));
        JOURNEY_VERIFY(journey, journey.waitForPagesSettled());

        // From the list's search: the row that searches the messages for the text.
        QVERIFY(journey.typeInto(u"homeSearchField"_s, u"маяк"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"homeSearchMessages"_s));
        QVERIFY(journey.click(u"homeSearchMessages"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"searchScreen"_s));
        QCOMPARE(journey.text(u"searchField"_s), u"маяк"_s);
        QVERIFY(journey.waitFor([&] { return rowOf(journey, lighthouse.id) >= 0 && rowOf(journey, fromVika.id) >= 0; }));
        QCOMPARE(rowOf(journey, fromVika.id), 0);
        const QString row = u"searchRow_"_s + QString::number(rowOf(journey, lighthouse.id));
        QCOMPARE(journey.text(row + u"/searchRowTitle"_s), boris.displayName);
        QVERIFY(journey.text(row + u"/searchRowPreview"_s).contains(u"<b>"_s));
        JOURNEY_VERIFY(journey, journey.waitForPagesSettled());
        QVERIFY(journey.click(row));
        JOURNEY_VERIFY(journey, journey.waitUntilGone(u"searchScreen"_s));
        JOURNEY_VERIFY(journey, openedAt(journey, direct, lighthouse.id));
        QVERIFY(openChat(journey)->limit() > ChatViewState::pageSize);

        // By the shortcut: an empty page that asks for a query, then the group's message.
        JOURNEY_VERIFY(journey, journey.waitForPagesSettled());
        journey.press(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        JOURNEY_VERIFY(journey, journey.waitForShown(u"searchScreen"_s));
        JOURNEY_VERIFY(journey, journey.waitForText(u"searchEmpty/emptyStateTitle"_s, ::tr(u"type_to_search"_s)));
        JOURNEY_VERIFY(journey, journey.waitForFocus(u"searchField"_s));
        journey.type(u"ХОЛМА"_s);
        QVERIFY(journey.waitFor([&] { return rowOf(journey, fromVika.id) == 0; }));
        JOURNEY_VERIFY(journey, journey.waitForPagesSettled());
        QVERIFY(journey.click(u"searchRow_0"_s));
        JOURNEY_VERIFY(journey, journey.waitUntilGone(u"searchScreen"_s));
        JOURNEY_VERIFY(journey, openedAt(journey, group, fromVika.id));

        // Nothing found for a text no message holds.
        journey.press(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        JOURNEY_VERIFY(journey, journey.waitForShown(u"searchScreen"_s));
        JOURNEY_VERIFY(journey, journey.waitForFocus(u"searchField"_s));
        journey.type(u"zzz"_s);
        JOURNEY_VERIFY(journey, journey.waitForText(u"searchEmpty/emptyStateTitle"_s, ::tr(u"nothing_found"_s)));
    }
};

VARNEL_TEST(TestJourneySearch)
#include "test_journey_search.moc"
