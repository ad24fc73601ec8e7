// SPDX-License-Identifier: GPL-3.0-or-later
#include "journey/home_steps.h"
#include "journey/journey_harness.h"
#include "test_registry.h"

#include "repo/local_repository.h"
#include "repo/local_workspace.h"
#include "repo/messenger_repository.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The earlier run: the demo profiles, and the second and third one each write to the first, so
// that it starts with two unread direct chats. Gives those chats' ids.
QStringList startWithTwoUnread(Journey &journey)
{
    auto previous = journey.earlierRun();
    QCoro::waitFor(previous->enterLocal());
    const QList<UserProfile> people = previous->local()->seedDemo();
    QStringList chatIds;
    for (int i = 1; i <= 2; ++i) {
        LocalDemoRepository other(*previous->local(), people[i].id);
        const Chat chat = QCoro::waitFor(other.openDirect(people[0].id));
        journey.clock().advance(1000);
        other.sendTextSync(chat.id, u"Are you coming?"_s);
        chatIds << chat.id;
    }
    QCoro::waitFor(previous->selectLocalProfile(people[0].id));
    return chatIds;
}

bool openFolders(Journey &journey)
{
    return home_steps::openSettingsPage(journey, u"settingsRow_chat_folders"_s, u"foldersPage"_s);
}

bool closeSettings(Journey &journey)
{
    journey.press(Qt::Key_Escape);
    // The dialog takes the window's input until it has faded out and gone.
    return journey.waitUntilGone(u"settingsHub"_s) && journey.waitUntilGone(u"foldersPage"_s)
        && journey.waitFor([&] { return !journey.find(u"adaptiveDialog"_s); });
}

// The home screen's tab ids from left to right.
QStringList tabOrder(Journey &journey, const QStringList &ids)
{
    QList<std::pair<double, QString>> placed;
    for (const QString &id : ids) {
        if (QQuickItem *tab = journey.item(u"folderTab_"_s + id))
            placed.append({tab->mapToScene(QPointF(0, 0)).x(), id});
    }
    std::sort(placed.begin(), placed.end());
    QStringList order;
    for (const auto &entry : placed)
        order << entry.second;
    return order;
}

} // namespace

// Chat folders by hand: a folder of two chats made in the settings becomes a tab with the
// number of its unread chats; moved to the top, its tab comes first; deleted, the tab goes.
class TestJourneyFolders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { JOURNEY_SKIP_WITHOUT_KEYRING(); }

    void folderBecomesATab()
    {
        Journey journey;
        const QStringList chats = startWithTwoUnread(journey);
        JOURNEY_VERIFY(journey, journey.start());
        journey.window()->resize(1100, 800);

        // A folder of the two chats.
        JOURNEY_VERIFY(journey, openFolders(journey));
        JOURNEY_VERIFY(journey, journey.click(u"folderCreate"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"folderEditorPage"_s));
        JOURNEY_VERIFY(journey, journey.waitForPagesSettled());
        JOURNEY_VERIFY(journey, journey.typeInto(u"folderNameField"_s, u"  Pair  "_s));
        for (const QString &chatId : chats)
            JOURNEY_VERIFY(journey, journey.click(u"folderChat_"_s + chatId));
        JOURNEY_VERIFY(journey, journey.click(u"folderSave"_s));
        JOURNEY_VERIFY(journey, journey.waitUntilGone(u"folderEditorPage"_s));
        const ChatFolder created = journey.state().settings().folders.last();
        QCOMPARE(created.name, u"Pair"_s);
        QCOMPARE(created.chatIds, chats);
        const QString row = u"folderRow_"_s + created.id;
        JOURNEY_VERIFY(journey, journey.waitForShown(row));

        // Its tab, with both chats unread.
        JOURNEY_VERIFY(journey, closeSettings(journey));
        const QString tab = u"folderTab_"_s + created.id;
        JOURNEY_VERIFY(journey, journey.waitForText(tab + u"/folderLabel"_s, u"Pair"_s));
        JOURNEY_VERIFY(journey, journey.waitForText(tab + u"/folderBadgeText"_s, u"2"_s));
        const QStringList ids{u"personal"_s, u"groups"_s, u"unread"_s, created.id};
        QCOMPARE(tabOrder(journey, ids), ids);

        // Dragged by its handle above the first folder: its tab comes right after "all".
        JOURNEY_VERIFY(journey, openFolders(journey));
        QQuickItem *handle = journey.item(row + u"/folderHandle"_s);
        QVERIFY(handle);
        const double rowHeight = journey.item(row)->height();
        const QPoint from = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
        const QPoint to = from - QPoint(0, int(3.6 * rowHeight));
        QTest::mousePress(journey.window(), Qt::LeftButton, {}, from);
        for (int step = 1; step <= 24; ++step)
            QTest::mouseMove(journey.window(), from + (to - from) * step / 24);
        QTest::mouseRelease(journey.window(), Qt::LeftButton, {}, to);
        JOURNEY_VERIFY(journey, journey.waitFor([&] { return journey.state().settings().folders.first().id == created.id; }));
        JOURNEY_VERIFY(journey, closeSettings(journey));
        JOURNEY_VERIFY(journey, journey.waitFor([&] {
            return tabOrder(journey, ids) == QStringList{created.id, u"personal"_s, u"groups"_s, u"unread"_s};
        }));

        // Deleted: the tab goes, the others stay.
        JOURNEY_VERIFY(journey, openFolders(journey));
        JOURNEY_VERIFY(journey, journey.click(row + u"/folderDelete"_s));
        JOURNEY_VERIFY(journey, journey.waitUntilGone(row));
        JOURNEY_VERIFY(journey, closeSettings(journey));
        JOURNEY_VERIFY(journey, journey.waitUntilGone(tab));
        QCOMPARE(tabOrder(journey, ids), (QStringList{u"personal"_s, u"groups"_s, u"unread"_s}));
    }
};

VARNEL_TEST(TestJourneyFolders)
#include "test_journey_folders.moc"
