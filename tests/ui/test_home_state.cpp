// SPDX-License-Identifier: GPL-3.0-or-later
#include "home_state_fixture.h"
#include "test_files.h"
#include "test_registry.h"

#include "config.h"
#include "i18n.h"
#include "repo/local_workspace.h"
#include "ui/desktop/sounds.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

using namespace Qt::StringLiterals;

// The home screen over a real local profile: the list's loads and refreshes, the modes,
// opening chats, incoming messages, dropped files and the start-up chores.
class TestHomeState : public QObject, HomeStateFixture
{
    Q_OBJECT

    QString savedId() { return QCoro::waitFor(asAlice->openSaved()).id; }

    Chat archivedChat(const QString &title, bool withUnread)
    {
        const Chat chat = asAlice->createGroupSync(title, {boris.id});
        if (withUnread)
            send(*asBoris, chat.id, {u"in the archive"_s});
        QCoro::waitFor(asAlice->setChatPrefs(chat.id, ChatPrefsChange{.archived = true, .muted = {}, .pinned = {}}));
        return chat;
    }

private Q_SLOTS:
    void init() { start(); }
    void cleanup()
    {
        desktop = HomeDesktopLog();
        stop();
        // Each case starts from the default settings.
        QFile::remove(fixture.dir.filePath(u"settings.json"_s));
    }

    void firstLoadListsChatsAndArchiveCounts()
    {
        const Chat direct = this->direct();
        const Chat team = group();
        send(*asBoris, direct.id, {u"hi"_s});
        archivedChat(u"Old"_s, true);
        archivedChat(u"Quiet"_s, false);

        auto home = this->home();
        QTRY_VERIFY(!home->loading());
        QCOMPARE(ids(*home->chats()), (QStringList{direct.id, team.id, savedId()}));
        QCOMPARE(home->archivedCount(), 2);
        QCOMPARE(home->archivedUnread(), 1);
        QCOMPARE(home->bodyKind(), u"list"_s);
        QVERIFY(home->archiveRowOffered());
        QCOMPARE(desktop.warmUps, 1);
        // The tray hears the unread total.
        QTRY_COMPARE(desktop.unread, QList<int>{1});
        // The row shows the record and its texts.
        const QVariantMap row = home->chats()->get(0);
        QCOMPARE(row.value(u"title"_s), u"Boris"_s);
        QCOMPARE(row.value(u"previewText"_s), u"hi"_s);
        QCOMPARE(row.value(u"unread"_s).toInt(), 1);
        QCOMPARE(row.value(u"badgeText"_s), u"1"_s);
    }

    void anEmptyArchiveShowsTheEmptyState()
    {
        auto home = this->home();
        QTRY_VERIFY(!home->loading());
        // A profile always has its saved messages.
        QCOMPARE(home->bodyKind(), u"list"_s);
        home->setArchived(true);
        QTRY_VERIFY(!home->loading());
        QCOMPARE(home->bodyKind(), u"emptyArchive"_s);
        QCOMPARE(home->phoneBodyKind(), u"emptyArchive"_s);
    }

    // A burst gives one run, 120 ms after the last event: the chats' own rows for
    // MessagesChanged, the whole list for ChatsChanged; both together (a new message) refresh
    // the rows first and reload the list once things have been quiet for a while.
    void aBurstIsDebounced_data()
    {
        QTest::addColumn<bool>("messages");
        QTest::addColumn<bool>("chats");
        QTest::addColumn<int>("refreshes");
        QTest::addColumn<int>("reloadsAt120");
        QTest::addColumn<int>("reloadsLater");
        QTest::newRow("MessagesChanged") << true << false << 1 << 0 << 0;
        QTest::newRow("ChatsChanged") << false << true << 0 << 1 << 1;
        QTest::newRow("both") << true << true << 1 << 0 << 1;
    }
    void aBurstIsDebounced()
    {
        QFETCH(bool, messages);
        QFETCH(bool, chats);
        QFETCH(int, refreshes);
        QFETCH(int, reloadsAt120);
        QFETCH(int, reloadsLater);
        const Chat direct = this->direct();
        auto home = this->home();
        QTRY_VERIFY(!home->loading());
        const int reloadsBefore = home->reloadsStarted();
        const int refreshesBefore = home->refreshesStarted();
        const auto runs = [&] {
            return std::pair(home->refreshesStarted() - refreshesBefore, home->reloadsStarted() - reloadsBefore);
        };
        for (int i = 0; i < 10; ++i) {
            if (messages)
                state->local()->emit(MessagesChanged{direct.id});
            if (chats)
                state->local()->emit(ChatsChanged{});
            deliver();
            timers.advance(10);
        }
        // The last event came at 90 ms.
        timers.advance(119 - 10);
        deliver();
        QCOMPARE(runs(), std::pair(0, 0));
        timers.advance(1);
        deliver();
        QCOMPARE(runs(), std::pair(refreshes, reloadsAt120));
        timers.advance(HomeState::reconcileDelayMs);
        deliver();
        QCOMPARE(runs(), std::pair(refreshes, reloadsLater));
        timers.advance(10 * HomeState::reconcileDelayMs);
        deliver();
        QCOMPARE(runs(), std::pair(refreshes, reloadsLater));
    }

    // A new message moves its chat to the top through its own row, without a reset.
    void aMessageRefreshesItsRow()
    {
        const Chat direct = this->direct();
        fixture.clock.advance(1000);
        const Chat team = group();
        auto home = this->home();
        QTRY_VERIFY(!home->loading());
        QCOMPARE(ids(*home->chats()), (QStringList{team.id, direct.id, savedId()}));
        QSignalSpy reset(home->chats(), &QAbstractItemModel::modelAboutToBeReset);
        QSignalSpy moved(home->chats(), &QAbstractItemModel::rowsMoved);
        send(*asBoris, direct.id, {u"news"_s});
        deliver();
        timers.advance(HomeState::reloadDebounceMs);
        QTRY_COMPARE(ids(*home->chats()), (QStringList{direct.id, team.id, savedId()}));
        QCOMPARE(home->chats()->get(0).value(u"previewText"_s), u"news"_s);
        QCOMPARE(moved.size(), 1);
        QCOMPARE(reset.size(), 0);
    }

    void archiveModeListsTheArchive()
    {
        const Chat direct = this->direct();
        const Chat old = archivedChat(u"Old"_s, true);
        auto home = this->home();
        QTRY_VERIFY(!home->loading());
        home->open(direct.id);
        QSignalSpy loading(home.get(), &HomeState::loadingChanged);
        home->setArchived(true);
        QVERIFY(!loading.isEmpty());
        QTRY_VERIFY(!home->loading());
        QCOMPARE(ids(*home->chats()), QStringList{old.id});
        QCOMPARE(home->archivedCount(), 0);
        QCOMPARE(home->archivedUnread(), 0);
        QVERIFY(!home->archiveRowOffered());
        QCOMPARE(home->title(), ::tr(u"archive"_s));
        // The chat shown is not in the archive, and stays shown.
        QCOMPARE(home->selectedId(), direct.id);
        QVERIFY(home->tabs().isEmpty());
        // Back leaves the archive.
        QVERIFY(!home->requestBack());
        QVERIFY(!home->archived());
        QTRY_VERIFY(!home->loading());
        QCOMPARE(home->archivedCount(), 1);
    }

    // After the next reload a chat I left is no longer shown; one moved to the archive is.
    void theSelectedChatAfterAReload()
    {
        const Chat team = group();
        const Chat direct = this->direct();
        auto home = this->home();
        QTRY_VERIFY(!home->loading());
        home->open(direct.id);
        QCoro::waitFor(asAlice->setChatPrefs(direct.id, ChatPrefsChange{.archived = true, .muted = {}, .pinned = {}}));
        settle();
        QVERIFY(!home->chats()->chat(direct.id));
        QCOMPARE(home->selectedId(), direct.id);

        home->open(team.id);
        QCoro::waitFor(asAlice->removeMember(team.id, alice.id));
        settle();
        QTRY_COMPARE(home->selectedId(), QString());
    }

    // A group I left, or one that went with me as its last member, leaves the list and the rail
    // row by row (never a reset), whether it was shown or not, and the later whole reload does not
    // bring it back.
    void aChatIAmNoLongerInLeavesTheList_data()
    {
        QTest::addColumn<bool>("lastMember");
        QTest::addColumn<bool>("selected");
        QTest::newRow("left, others stay") << false << false;
        QTest::newRow("left while shown") << false << true;
        QTest::newRow("left as the last member") << true << false;
        QTest::newRow("left as the last member while shown") << true << true;
    }
    void aChatIAmNoLongerInLeavesTheList()
    {
        QFETCH(bool, lastMember);
        QFETCH(bool, selected);
        const Chat direct = this->direct();
        const Chat team = lastMember ? asAlice->createGroupSync(u"Alone"_s, {}) : group();
        auto home = this->home();
        QTRY_VERIFY(!home->loading());
        QVERIFY(home->chats()->chat(team.id));
        if (selected)
            home->open(team.id);
        QSignalSpy reset(home->chats(), &QAbstractItemModel::modelAboutToBeReset);
        QSignalSpy removed(home->chats(), &QAbstractItemModel::rowsRemoved);

        QCoro::waitFor(asAlice->removeMember(team.id, alice.id));
        QCOMPARE(QCoro::waitFor(asAlice->getChat(team.id)).has_value(), false);
        deliver();
        timers.advance(HomeState::reloadDebounceMs);
        QTRY_VERIFY(!home->chats()->chat(team.id));
        QVERIFY(!home->railChats()->chat(team.id));
        QCOMPARE(ids(*home->chats()), (QStringList{direct.id, savedId()}));
        QCOMPARE(removed.size(), 1);

        timers.advance(HomeState::reconcileDelayMs);
        deliver();
        QTRY_COMPARE(home->selectedId(), QString());
        QCOMPARE(ids(*home->chats()), (QStringList{direct.id, savedId()}));
        QVERIFY(!home->railChats()->chat(team.id));
        QCOMPARE(reset.size(), 0);
    }

    // Default folders, a folder of my own, the badges over all chats and the archive row.
    void folderTabsFilterTheList()
    {
        const Chat direct = this->direct();
        const Chat team = group();
        const Chat other = asAlice->openDirectSync(vika.id);
        send(*asBoris, direct.id, {u"1"_s, u"2"_s, u"3"_s});
        archivedChat(u"Old"_s, false);
        const auto addFolder = [&](Settings &s) {
            s.folders.append(ChatFolder{.id = u"mine"_s, .name = u"Mine"_s, .direct = false, .groups = false,
                                        .unreadOnly = false, .chatIds = {other.id, team.id}});
        };
        QCoro::waitFor(state->updateSettings(addFolder));
        auto home = this->home();
        QTRY_VERIFY(!home->loading());

        const QVariantList tabs = home->tabs();
        QCOMPARE(tabs.size(), 4);
        QCOMPARE(tabs.at(0).toMap().value(u"label"_s), ::tr(u"folder_personal"_s));
        QCOMPARE(tabs.at(3).toMap().value(u"label"_s), u"Mine"_s);
        // One chat with three unread messages counts once.
        QCOMPARE(tabs.at(0).toMap().value(u"badge"_s).toInt(), 1);
        QCOMPARE(tabs.at(2).toMap().value(u"badge"_s).toInt(), 1);
        QVERIFY(home->folderBarVisible());

        const struct
        {
            QString folder;
            QStringList listed;
            bool archiveRow;
        } cases[] = {
            {u"personal"_s, {other.id, direct.id, savedId()}, false},
            {u"groups"_s, {team.id}, false},
            {u"unread"_s, {direct.id}, false},
            {u"mine"_s, {other.id, team.id}, false},
            // A folder that no longer exists lists everything, without the archive row.
            {u"gone"_s, {other.id, team.id, direct.id, savedId()}, false},
            {u"all"_s, {other.id, team.id, direct.id, savedId()}, true},
        };
        for (const auto &c : cases) {
            home->selectFolder(c.folder);
            const QStringList listed = ids(*home->chats());
            QCOMPARE(QSet<QString>(listed.cbegin(), listed.cend()), QSet<QString>(c.listed.cbegin(), c.listed.cend()));
            QCOMPARE(home->archiveRowOffered(), c.archiveRow);
        }
        QCOMPARE(home->reloadsStarted(), 1);

        // Tabs off: no bar, everything listed.
        const auto tabsOff = [](Settings &s) { s.showFolderTabs = false; };
        QCoro::waitFor(state->updateSettings(tabsOff));
        QVERIFY(home->tabs().isEmpty());
        QVERIFY(!home->folderBarVisible());
    }

    // The query, untrimmed, across folders; the search row; the folder bar hides while searching.
    void searchModeFiltersAcrossFolders()
    {
        const Chat direct = this->direct();
        const Chat team = asAlice->createGroupSync(u"Abacus"_s, {vika.id});
        send(*asBoris, direct.id, {u"grab a coffee"_s});
        auto home = this->home();
        QTRY_VERIFY(!home->loading());
        home->selectFolder(u"groups"_s);
        QCOMPARE(ids(*home->chats()), QStringList{team.id});

        home->startSearch();
        QVERIFY(!home->folderBarVisible());
        // Search mode alone keeps the folder's list.
        QCOMPARE(ids(*home->chats()), QStringList{team.id});
        home->setQuery(u"AB"_s);
        QCOMPARE(ids(*home->chats()), (QStringList{direct.id, team.id}));
        QVERIFY(home->searchRowOffered());
        QVERIFY(!home->archiveRowOffered());
        home->setQuery(u" ab "_s);
        QCOMPARE(home->searchRowQuery(), u"ab"_s);
        QCOMPARE(ids(*home->chats()), QStringList{});
        QCOMPARE(home->bodyKind(), u"list"_s);

        // Esc ends the search first, then closes the chat.
        home->open(direct.id);
        QVERIFY(home->handleKey(Qt::Key_Escape, Qt::NoModifier));
        QVERIFY(!home->searching());
        QCOMPARE(home->query(), QString());
        QCOMPARE(home->selectedId(), direct.id);
        QVERIFY(home->handleKey(Qt::Key_Escape, Qt::NoModifier));
        QCOMPARE(home->selectedId(), QString());
        QVERIFY(!home->handleKey(Qt::Key_Escape, Qt::NoModifier));
    }

    void openingFollowsTheLayout()
    {
        const Chat direct = this->direct();
        auto home = this->home(nullptr, 800);
        QSignalSpy pages(home.get(), &HomeState::chatPageRequested);
        home->open(direct.id);
        QCOMPARE(home->selectedId(), direct.id);
        QCOMPARE(pages.size(), 0);
        home->setWindowWidth(759);
        QVERIFY(!home->wide());
        home->open(direct.id);
        home->open(direct.id);
        QCOMPARE(pages.size(), 2);
        QCOMPARE(desktop.clearedChats, (QStringList{direct.id, direct.id, direct.id}));
    }

    // A tapped notification: set before the screen stood (after an account switch) or while it stands.
    void aPendingChatOpensOnce()
    {
        const Chat direct = this->direct();
        const Chat fromBoris = asBoris->openDirectSync(vika.id);
        // A notification for Boris's profile: the switch comes first, the chat afterwards.
        state->setChatToOpen(fromBoris.id);
        auto borisHome = this->home(asBoris.get());
        QCOMPARE(borisHome->selectedId(), QString());
        borisHome->afterFirstFrame();
        QCOMPARE(borisHome->selectedId(), fromBoris.id);
        QCOMPARE(state->chatToOpen(), QString());
        borisHome.reset();

        auto home = this->home();
        state->setChatToOpen(direct.id);
        QCOMPARE(home->selectedId(), direct.id);
        QCOMPARE(state->chatToOpen(), QString());
    }

    // The sounds and the in-app notice of an incoming message while the program is in front.
    void anIncomingMessageInAnotherChatShowsANotice()
    {
        const Chat direct = this->direct();
        const Chat team = group();
        auto home = this->home();
        QTRY_VERIFY(!home->loading());
        home->open(direct.id);
        QSignalSpy notices(home.get(), &HomeState::noticeRequested);

        const Message inTeam = send(*asVika, team.id, {u"hello team"_s}).first();
        QCOMPARE(QCoro::waitFor(home->notify(inTeam)), notify_decision::Outcome::notifySoundAndNotice);
        QCOMPARE(desktop.played, QStringList{u"notify"_s});
        QCOMPARE(notices.size(), 1);
        const QVariantMap notice = notices.first().first().toMap();
        QCOMPARE(notice.value(u"title"_s), u"Team · Vika"_s);
        QCOMPARE(notice.value(u"body"_s), u"hello team"_s);
        QCOMPARE(notice.value(u"chatId"_s), team.id);

        const Message inDirect = send(*asBoris, direct.id, {u"here"_s}).first();
        QCOMPARE(QCoro::waitFor(home->notify(inDirect)), notify_decision::Outcome::incomingSound);
        QCOMPARE(desktop.played.last(), u"incoming"_s);

        // Unfocused: nothing at all.
        state->setWindowFocused(false);
        QCOMPARE(QCoro::waitFor(home->notify(inTeam)), notify_decision::Outcome::nothing);
        QCOMPARE(desktop.played.size(), 2);
        state->setWindowFocused(true);

        // A muted chat only for a mention of my name.
        QCoro::waitFor(asAlice->setChatPrefs(team.id, ChatPrefsChange{.archived = {}, .muted = true, .pinned = {}}));
        QCOMPARE(QCoro::waitFor(home->notify(inTeam)), notify_decision::Outcome::nothing);
        const Message mention = send(*asVika, team.id, {u"ask @ALICE"_s}).first();
        QCOMPARE(QCoro::waitFor(home->notify(mention)), notify_decision::Outcome::notifySoundAndNotice);
    }

    // Files dropped: picker only without a selection, sent after the send dialog, then shown.
    void droppedFilesAreSentAfterTheConfirmation()
    {
        const Chat direct = this->direct();
        const Chat team = group();
        QTemporaryDir dir;
        const QString file = dir.filePath(u"plan.txt"_s);
        writeTestFile(file, "plan");
        auto home = this->home();
        QTRY_VERIFY(!home->loading());
        const auto lastText = [&](const Chat &chat) {
            const auto last = QCoro::waitFor(asAlice->getChat(chat.id))->lastMessage;
            return last && !last->attachments.isEmpty() ? last->text.value_or(u"(none)"_s) : QString();
        };

        // Nothing that exists: no dialog at all.
        QCoro::waitFor(home->onDrop({dir.filePath(u"missing"_s)}));
        QVERIFY(host.pickChatRequests.isEmpty());
        QVERIFY(host.sendFilesRequests.isEmpty());

        // No chat shown and the picker dismissed.
        QCoro::waitFor(home->onDrop({file}));
        QCOMPARE(host.pickChatRequests.size(), 1);
        QCOMPARE(host.pickChatRequests.first().chats.size(), 3);
        QVERIFY(host.sendFilesRequests.isEmpty());

        // Picked, then cancelled in the send dialog.
        host.pickChatAnswers.push_back(team.id);
        QCoro::waitFor(home->onDrop({file}));
        QCOMPARE(host.sendFilesRequests.size(), 1);
        QCOMPARE(host.sendFilesRequests.first().chatTitle, u"Team"_s);
        QCOMPARE(lastText(team), QString());

        // Picked and confirmed with a caption: sent, the sound, the chat shown.
        host.pickChatAnswers.push_back(team.id);
        host.sendFilesAnswers.push_back(u"  see this \n"_s);
        QCoro::waitFor(home->onDrop({file}));
        QCOMPARE(lastText(team), u"see this"_s);
        QCOMPARE(desktop.played, QStringList{u"sent"_s});
        QCOMPARE(home->selectedId(), team.id);

        // With a chat shown no picker; an empty caption sends none. Through the view's entry.
        home->open(direct.id);
        host.sendFilesAnswers.push_back(u"  "_s);
        home->setDropping(true);
        home->drop({QUrl::fromLocalFile(file)});
        QVERIFY(!home->dropping());
        QTRY_COMPARE(lastText(direct), u"(none)"_s);
        QCOMPARE(host.pickChatRequests.size(), 3);
    }

    void whatsNewFollowsTheLastSeenVersion_data()
    {
        // What the settings file held when the program started; the fixture then enters a mode.
        QTest::addColumn<std::optional<QString>>("lastSeen");
        QTest::addColumn<std::optional<QString>>("lastMode");
        QTest::addColumn<QString>("shownSince");
        const std::optional<QString> none;
        QTest::newRow("first start, mode chosen now") << none << none << QString();
        QTest::newRow("before versions were kept") << none << std::optional<QString>(u"local"_s) << u"0.4.0"_s;
        QTest::newRow("older") << std::optional<QString>(u"0.6.1"_s) << std::optional<QString>(u"online"_s)
                               << u"0.6.1"_s;
        QTest::newRow("older, no mode") << std::optional<QString>(u"0.6.4"_s) << none << u"0.6.4"_s;
        QTest::newRow("current") << std::optional<QString>(appVersion()) << std::optional<QString>(u"local"_s)
                                 << QString();
        QTest::newRow("newer than this one") << std::optional<QString>(u"0.7.0"_s)
                                             << std::optional<QString>(u"local"_s) << QString();
        QTest::newRow("unreadable") << std::optional<QString>(u"abc"_s) << std::optional<QString>(u"local"_s)
                                    << u"abc"_s;
    }
    void whatsNewFollowsTheLastSeenVersion()
    {
        QFETCH(std::optional<QString>, lastSeen);
        QFETCH(std::optional<QString>, lastMode);
        QFETCH(QString, shownSince);
        stop();
        Settings earlier = Settings::load(fixture.dir.path());
        earlier.lastSeenVersion = lastSeen;
        earlier.lastMode = lastMode;
        earlier.save();
        start();

        auto home = this->home();
        QSignalSpy whatsNew(home.get(), &HomeState::whatsNewRequested);
        QSignalSpy updateChecks(home.get(), &HomeState::updateCheckDue);
        QCoro::waitFor(home->afterStart());
        QStringList seen;
        for (const auto &args : whatsNew)
            seen << args.first().toString();
        QCOMPARE(seen, shownSince.isEmpty() ? QStringList() : QStringList{shownSince});
        QCOMPARE(state->settings().lastSeenVersion, std::optional<QString>(appVersion()));
        // Shown, it holds the update checks back until it has closed (and only its first close counts).
        if (!shownSince.isEmpty()) {
            timers.advance(HomeState::updateCheckMs);
            QCOMPARE(updateChecks.size(), 0);
            home->whatsNewClosed();
        }
        home->whatsNewClosed();
        QCOMPARE(updateChecks.size(), 1);
        timers.advance(HomeState::updateCheckMs);
        QCOMPARE(updateChecks.size(), 2);
        // Once per screen: a second start-up does nothing more.
        QCoro::waitFor(home->afterStart());
        QCOMPARE(whatsNew.size(), seen.size());
        QCOMPARE(updateChecks.size(), 2);
        // Gone with the screen.
        home.reset();
        timers.advance(HomeState::updateCheckMs);
        QCOMPARE(updateChecks.size(), 2);

        // The next start knows this version: nothing to show, the checks begin at once.
        auto next = this->home();
        QSignalSpy nextNews(next.get(), &HomeState::whatsNewRequested);
        QSignalSpy nextChecks(next.get(), &HomeState::updateCheckDue);
        QCoro::waitFor(next->afterStart());
        QCOMPARE(nextNews.size(), 0);
        QCOMPARE(nextChecks.size(), 1);
    }

    void soundOptionsFollowTheSettings()
    {
        Sounds sounds(std::make_shared<SilentSoundPlayers>(), fixture.clock);
        HomeState home(*state, *asAlice, fixture.clock, timers, desktop.services(&sounds));
        home.start();
        QVERIFY(sounds.enabled);
        const auto mute = [](Settings &s) {
            s.notificationsMuted = true;
            s.sendSound = false;
            s.notifySound = u"bell"_s;
        };
        QCoro::waitFor(state->updateSettings(mute));
        QVERIFY(!sounds.enabled);
        QVERIFY(!sounds.sendSound);
        QCOMPARE(sounds.notifyTone(), u"bell"_s);
    }

    // After tear-down the chat-to-open listener and the events are gone.
    void aClosedScreenHearsNothing()
    {
        const Chat direct = this->direct();
        auto home = this->home();
        QPointer<HomeChatListModel> model = home->chats();
        home.reset();
        QVERIFY(!model);
        state->setChatToOpen(direct.id);
        QCOMPARE(state->chatToOpen(), direct.id);
        send(*asBoris, direct.id, {u"later"_s});
        settle();
    }

    void theRowMenuActsOnTheRepository()
    {
        const Chat direct = this->direct();
        send(*asBoris, direct.id, {u"1"_s});
        auto home = this->home();
        QTRY_VERIFY(!home->loading());
        HomeChatListModel &chats = *home->chats();
        const auto labels = [&] {
            QStringList out;
            for (const QVariant &entry : chats.menuEntries(direct.id))
                out << entry.toMap().value(u"key"_s).toString();
            return out;
        };
        QCOMPARE(labels(), (QStringList{u"pin"_s, u"archive"_s, u"mute"_s, u"read"_s}));
        chats.runAction(direct.id, u"pin"_s);
        settle();
        QVERIFY(QCoro::waitFor(asAlice->getChat(direct.id))->pinned);
        QVERIFY(chats.get(0).value(u"pinned"_s).toBool());
        chats.runAction(direct.id, u"mute"_s);
        chats.runAction(direct.id, u"read"_s);
        settle();
        const Chat after = *QCoro::waitFor(asAlice->getChat(direct.id));
        QVERIFY(after.muted);
        QCOMPARE(after.unread, 0);
        QCOMPARE(labels().size(), 3);
        chats.runAction(direct.id, u"archive"_s);
        settle();
        QCOMPARE(chats.rowOf(direct.id), -1);
        QCOMPARE(home->archivedCount(), 1);
    }

    void aFailedRowActionIsShown()
    {
        const Chat team = group();
        auto home = this->home();
        QTRY_VERIFY(!home->loading());
        // Left meanwhile: the row is still listed until the reload.
        QCoro::waitFor(asAlice->removeMember(team.id, alice.id));
        home->chats()->runAction(team.id, u"mute"_s);
        QTRY_COMPARE(host.snacks.size(), 1);
        QVERIFY(!host.snacks.first().isEmpty());
    }
};

VARNEL_TEST(TestHomeState)
#include "test_home_state.moc"
