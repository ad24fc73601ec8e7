// SPDX-License-Identifier: GPL-3.0-or-later
#include "async_test.h"
#include "local_chats_fixture.h"
#include "people_repository.h"
#include "test_registry.h"

#include "i18n.h"
#include "repo/event_stream.h"
#include "ui/chat/presence_text.h"
#include "ui/people/contacts_state.h"
#include "ui/people/group_flow.h"
#include "ui/people/new_chat_state.h"
#include "ui/people/new_message_state.h"
#include "ui/people/pick_users_state.h"
#include "ui/people/profile_state.h"
#include "ui/people/profile_status.h"
#include "ui/people/user_search_state.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Checks the state objects behind the people screens without their views: user search, picker,
// new-message page, group flow, new-chat dialog, profile and contacts. Tests set texts and call
// actions, then read getters, signals, the snacks and prompts noted by the host, and the calls
// noted by the repository. Search delays run on timers the tests advance by hand, so answers,
// failures and holds must be in place before the timer fires. Contacts and profiles load through
// the event loop and are awaited.
UserProfile person(const QString &id, const QString &name, const QString &username)
{
    return UserProfile{.id = id, .username = username, .displayName = name};
}

// Keeps order and duplicates, so comparing the ids also checks sorting and that nobody is listed
// twice.
QStringList idsOf(const QList<UserProfile> &users)
{
    QStringList ids;
    for (const UserProfile &user : users)
        ids << user.id;
    return ids;
}

// The same for rows in the form the views get. A row without an "id" gives an empty string and is
// not skipped, so the number of entries still equals the number of rows.
QStringList idsOf(const QVariantList &rows)
{
    QStringList ids;
    for (const QVariant &row : rows)
        ids << row.toMap().value(u"id"_s).toString();
    return ids;
}

} // namespace

// The states of the people screens over a real local workspace (Alice, Boris, Vika) whose
// repository for Alice can pretend to be online and answer searches by hand.
class TestPeopleStates : public QObject
{
    Q_OBJECT

    LocalChatsFixture _f;
    // Works on the workspace held by the fixture and is borrowed by the states as a plain pointer.
    // It is new for each test function and data row, so prepared answers, failures and recorded
    // calls do not carry over.
    std::unique_ptr<PeopleRepository> _repo;

    // The mode is set before the repository is handed over, because a local search starts at that
    // very moment. The flag belongs to the shared repository: a second call with another mode
    // changes it for states made earlier as well.
    std::unique_ptr<UserSearchState> search(bool online)
    {
        _repo->pretendOnline = online;
        auto state = std::make_unique<UserSearchState>();
        state->setTimers(_f.timers);
        state->setRepository(_repo.get());
        return state;
    }

private Q_SLOTS:
    void init()
    {
        _f.start();
        _repo = std::make_unique<PeopleRepository>(*_f.state->local(), _f.alice.id);
    }
    void cleanup()
    {
        // The repository refers to the local workspace, so it has to go before the fixture stops.
        _repo.reset();
        _f.stop();
    }

    // Local: everybody else at once; online: nothing until typing, and then only spaces are a
    // query of their own ("nothing_found" once answered), passed on untrimmed.
    void searchStartsByMode()
    {
        // No timer is advanced here: setting the repository alone has already sent the empty
        // query.
        auto local = search(false);
        QCOMPARE(_repo->searched, QStringList{QString()});
        QCOMPARE(idsOf(local->users()), (QStringList{_f.boris.id, _f.vika.id}));
        // The key follows the text and not the rows: with an empty field it stays "type_to_search"
        // although two people are listed.
        QCOMPARE(local->emptyKey(), u"type_to_search"_s);

        // Both searches share one repository, so the local query is cleared before the online one
        // is judged.
        _repo->searched.clear();
        // Answers are looked up by the exact query, here two spaces.
        _repo->answers.insert(u"  "_s, {});
        auto online = search(true);
        QVERIFY(_repo->searched.isEmpty());
        QCOMPARE(online->emptyKey(), u"type_to_search"_s);
        online->setText(u"  "_s);
        // The key changes with the typed text, before the request has gone out.
        QCOMPARE(online->emptyKey(), u"nothing_found"_s);
        // At 299 ms the delay is still running; 51 ms more make 350 and take it past its 300 ms.
        _f.timers.advance(299);
        QVERIFY(_repo->searched.isEmpty());
        _f.timers.advance(51);
        QCOMPARE(_repo->searched, QStringList{u"  "_s});
        QVERIFY(online->results().isEmpty());
        QVERIFY(!online->loading());
    }

    // Keystrokes within the delay make one search of the last text.
    void searchDebounces()
    {
        auto state = search(true);
        for (const QString &text : {u"b"_s, u"bo"_s, u"bor"_s}) {
            state->setText(text);
            // Each new text restarts the delay. After three steps of 200 ms, 600 ms have passed
            // but the last text is only 200 ms old; the 100 ms below complete its 300.
            _f.timers.advance(200);
        }
        QVERIFY(_repo->searched.isEmpty());
        _f.timers.advance(100);
        QCOMPARE(_repo->searched, QStringList{u"bor"_s});
        QCOMPARE(idsOf(state->users()), QStringList{_f.boris.id});
    }

    // A slow answer to an older query never replaces the newer one's, whichever order they come.
    void latestQueryWins_data()
    {
        QTest::addColumn<bool>("oldAnswersLast");
        QTest::newRow("old answers last") << true;
        QTest::newRow("old answers first") << false;
    }
    void latestQueryWins()
    {
        QFETCH(bool, oldAnswersLast);
        auto state = search(true);
        // Holding both queries keeps them under way together until release() lets one answer. The
        // older one would list Vika and Boris, the newer one Vika alone, so the rows show whose
        // answer was used.
        _repo->heldQueries = {u"vi"_s, u"vik"_s};
        _repo->answers.insert(u"vi"_s, {_f.vika, _f.boris});
        _repo->answers.insert(u"vik"_s, {_f.vika});
        state->setText(u"vi"_s);
        _f.timers.advance(300);
        state->setText(u"vik"_s);
        _f.timers.advance(300);
        QVERIFY(state->loading());
        // With the old answer last, "vik" fills the rows and "vi" must not bring Boris back. With
        // the old answer first, "vi" arrives while "vik" is still awaited and must be passed over.
        const QStringList order = oldAnswersLast ? QStringList{u"vik"_s, u"vi"_s} : QStringList{u"vi"_s, u"vik"_s};
        for (const QString &query : order)
            _repo->release(query);
        QCOMPARE(idsOf(state->users()), QStringList{_f.vika.id});
        QVERIFY(!state->loading());
    }

    // A failed search says why and keeps the earlier rows.
    void searchFailureKeepsRows()
    {
        // Local mode fills the rows at once, so there is something to keep when the next query
        // fails.
        auto state = search(false);
        _repo->failingQueries = {u"x"_s};
        state->setText(u"x"_s);
        _f.timers.advance(300);
        QCOMPARE(_f.host.snacks, QStringList{::tr(u"error_network"_s)});
        QCOMPARE(idsOf(state->users()), (QStringList{_f.boris.id, _f.vika.id}));
        QVERIFY(!state->loading());
    }

    // After close: no pending search fires, a late answer changes nothing and says nothing.
    void closedSearchTouchesNothing()
    {
        auto state = search(true);
        state->setText(u"a"_s);
        // Closed with the delay still running: the 1000 ms below are far beyond 300, so a timer
        // left alive would show up as a recorded query.
        state->close();
        _f.timers.advance(1000);
        QVERIFY(_repo->searched.isEmpty());

        auto late = search(true);
        // Held and failing together: the query goes out, stays open past close() and then ends in
        // an error, which would normally show a snack.
        _repo->heldQueries = {u"vika"_s};
        _repo->failingQueries = {u"vika"_s};
        late->setText(u"vika"_s);
        _f.timers.advance(300);
        // Attached after the query was sent, so it counts just what close() and the late answer
        // cause.
        QSignalSpy changes(late.get(), &UserSearchState::resultsChanged);
        late->close();
        _repo->release(u"vika"_s);
        QCOMPARE(changes.count(), 0);
        QVERIFY(_f.host.snacks.isEmpty());
    }

    // Picks are kept in tick order with their chips when the results no longer list them; an
    // excluded user is neither listed nor pickable; nobody picked is a valid answer.
    void pickerKeepsPicks()
    {
        _repo->pretendOnline = false;
        PickUsersState picker;
        picker.search()->setTimers(_f.timers);
        const UserProfile gleb = _f.state->local()->createProfile(u"Gleb"_s, u"gleb"_s);
        // The exclusion has to be in place before the repository is set, since that starts the
        // first local search. Gleb exists already and would otherwise be listed.
        picker.search()->setExclude({gleb.id});
        picker.search()->setRepository(_repo.get());
        QCOMPARE(idsOf(picker.rows()), (QStringList{_f.boris.id, _f.vika.id}));
        QVERIFY(picker.pickedIds().isEmpty());
        // Picking goes by id, so a caller could name somebody who is not in the rows; an excluded
        // id has to be ignored.
        picker.toggle(gleb.id);
        QVERIFY(picker.pickedIds().isEmpty());

        // Dan is created after the first listing, so the empty query is asked again to let the
        // rows include him before he is ticked.
        const UserProfile dan = _f.state->local()->createProfile(u"Dan"_s, u"dan"_s);
        picker.search()->setText(QString());
        _f.timers.advance(300);
        // Vika, Dan, Boris differs from the order of the rows, which makes a list sorted like the
        // rows fail below.
        for (const QString &id : {_f.vika.id, dan.id, _f.boris.id})
            picker.toggle(id);
        // This query finds nobody, so the chips and their names have to come from what was kept
        // when the users were ticked.
        picker.search()->setText(u"x"_s);
        _f.timers.advance(300);
        QVERIFY(picker.rows().isEmpty());
        QCOMPARE(picker.chips().size(), 3);
        QCOMPARE(picker.chips().at(1).toMap().value(u"displayName"_s).toString(), u"Dan"_s);
        QCOMPARE(picker.pickedIds(), (QStringList{_f.vika.id, dan.id, _f.boris.id}));

        // Removing a pick works while its user is not among the rows.
        picker.remove(dan.id);
        QCOMPARE(picker.pickedIds(), (QStringList{_f.vika.id, _f.boris.id}));
        picker.search()->setText(QString());
        _f.timers.advance(300);
        // A second toggle takes the pick away again: of Vika and Boris, Boris is left.
        picker.toggle(_f.vika.id);
        QCOMPARE(picker.pickedIds(), QStringList{_f.boris.id});
        // One copy is kept, because begin() and end() have to belong to the same list.
        const QVariantList rows = picker.rows();
        const auto borisRow = std::find_if(rows.begin(), rows.end(), [this](const QVariant &row) {
            return row.toMap().value(u"id"_s) == _f.boris.id;
        });
        QVERIFY(borisRow != rows.end());
        QVERIFY(borisRow->toMap().value(u"picked"_s).toBool());
    }

    // The new-message page's sections for a text against contacts and global results.
    void newMessageSections_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("contacts");
        QTest::addColumn<QStringList>("global");
        QTest::newRow("empty lists every contact") << QString() << QStringList{"robert", "anna"} << QStringList{};
        QTest::newRow("user name matches") << u"bob"_s << QStringList{"robert"} << QStringList{"bobby"};
        // "  BOB " becomes "bob" and matches robert's user name. Of the search results robert is
        // then left out as a contact, "me" is dropped, and the doubled bobby is listed once.
        QTest::newRow("trimmed and lower-cased") << u"  BOB "_s << QStringList{"robert"} << QStringList{"bobby"};
        // robert is not a matched contact here, so the search's robert is listed as a global user.
        QTest::newRow("display name matches") << u"ann"_s << QStringList{"anna"} << QStringList{"robert", "bobby"};
        // The search results are not filtered by the text again: "zed" matches no contact, yet
        // robert and bobby stay under global because the search returned them.
        QTest::newRow("nobody") << u"zed"_s << QStringList{} << QStringList{"robert", "bobby"};
    }
    // Calls the function that splits the sections directly, so neither a repository nor timers
    // take part.
    void newMessageSections()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, contacts);
        QFETCH(QStringList, global);
        const QList<UserProfile> myContacts = {person(u"robert"_s, u"robert"_s, u"bob"_s),
                                               person(u"anna"_s, u"Anna"_s, u"ann_k"_s)};
        // The server lists a matched contact, me and one user twice: each stays out or shows once.
        const QList<UserProfile> found = {person(u"robert"_s, u"robert"_s, u"bob"_s), person(u"me"_s, u"Me"_s, u"bob_me"_s),
                                          person(u"bobby"_s, u"Bobby"_s, u"bobby"_s),
                                          person(u"bobby"_s, u"Bobby"_s, u"bobby"_s)};
        // The last argument is the id of the account itself, which keeps the user from being
        // offered to themselves.
        const new_message::Sections sections = new_message::sections(text, myContacts, found, u"me"_s);
        QCOMPARE(idsOf(sections.contacts), contacts);
        if (text.isEmpty())
            return; // the page drops global results when nothing is typed
        QCOMPARE(idsOf(sections.global), global);
    }

    // The contact filter follows each keystroke; the global search waits 300 ms for the trimmed
    // text; clearing the field drops its results at once; its failures say nothing.
    void newMessageSearch()
    {
        _repo->pretendOnline = true;
        NewMessageState state;
        state.setTimers(_f.timers);
        state.setRepository(_repo.get());
        // The contacts come from the store's reader thread.
        QTRY_COMPARE(state.rows().size(), 3); // heading and two contacts
        // The actions show while the trimmed text is empty: they go away with " bor" and come back
        // with three spaces.
        QVERIFY(state.showActions());

        const UserProfile stranger = person(u"stranger"_s, u"Borislav"_s, u"bor2"_s);
        // Stored under "bor" although " bor" is typed, because the page trims the text before
        // asking. Boris is in the answer too, but as a matched contact he must not appear a second
        // time.
        _repo->answers.insert(u"bor"_s, {_f.boris, stranger});
        state.setText(u" bor"_s);
        QVERIFY(!state.showActions());
        // The contacts are filtered without waiting: Boris is listed before any query has been
        // sent.
        QCOMPARE(idsOf(state.sections().contacts), QStringList{_f.boris.id});
        QVERIFY(_repo->searched.isEmpty());
        _f.timers.advance(300);
        QCOMPARE(_repo->searched, QStringList{u"bor"_s});
        QCOMPARE(idsOf(state.sections().global), QStringList{stranger.id});
        QVERIFY(!state.searching());

        // No contact matches "bor!" and its search fails, so the page is left with the answer to
        // "bor".
        _repo->failingQueries = {u"bor!"_s};
        state.setText(u"bor!"_s);
        _f.timers.advance(300);
        QVERIFY(_f.host.snacks.isEmpty());
        // The earlier results stay; Boris no longer matches as a contact, so he is listed there.
        QCOMPARE(idsOf(state.sections().global), (QStringList{_f.boris.id, stranger.id}));
        QCOMPARE(state.emptyKey(), QString());

        // Spaces alone trim to nothing, which clears the global section without a request. After a
        // further 1000 ms the count is still 2, for "bor" and "bor!".
        state.setText(u"   "_s);
        QVERIFY(state.sections().global.isEmpty());
        QVERIFY(state.showActions());
        _f.timers.advance(1000);
        QCOMPARE(_repo->searched.size(), 2);

        state.setText(u"zzz"_s);
        // Preparing the answer after typing is early enough, as the query is not sent before the
        // delay ends.
        _repo->answers.insert(u"zzz"_s, {});
        _f.timers.advance(300);
        QCOMPARE(state.emptyKey(), u"nothing_found"_s);
    }

    // Each way the group flow ends: what was asked and what was created.
    void groupFlow_data()
    {
        // An empty optional means the picker was cancelled; an empty list means it was confirmed
        // with nobody ticked. The flow stops on the first and goes on with the second.
        QTest::addColumn<std::optional<QStringList>>("picked");
        QTest::addColumn<std::optional<QString>>("title");
        QTest::addColumn<bool>("createFails");
        QTest::addColumn<bool>("prompted");
        QTest::addColumn<bool>("created");
        QTest::addColumn<QString>("snack");
        const auto pickedBoth = std::optional<QStringList>(QStringList{u"vika"_s, u"boris"_s});
        // A title is queued here too, so a flow that asked for one by mistake would get an answer
        // and show up in the prompt count.
        QTest::newRow("picker cancelled") << std::optional<QStringList>() << std::optional<QString>(u"T"_s) << false
                                          << false << false << QString();
        QTest::newRow("title cancelled") << pickedBoth << std::optional<QString>() << false << true << false << QString();
        // A blank title ends the flow quietly, like a cancelled prompt: nothing is created and no
        // snack appears.
        QTest::newRow("title only spaces") << pickedBoth << std::optional<QString>(u"   "_s) << false << true << false
                                           << QString();
        // The title reaches the repository as typed, with its outer spaces: the recorded call is
        // compared with " Team " and not with "Team".
        QTest::newRow("two members") << pickedBoth << std::optional<QString>(u" Team "_s) << false << true << true
                                     << QString();
        QTest::newRow("me alone") << std::optional<QStringList>(QStringList{}) << std::optional<QString>(u"Solo"_s)
                                  << false << true << true << QString();
        QTest::newRow("creation fails") << pickedBoth << std::optional<QString>(u"Team"_s) << true << true << false
                                        << u"error_invalid_title"_s;
    }
    void groupFlow()
    {
        QFETCH(std::optional<QStringList>, picked);
        QFETCH(std::optional<QString>, title);
        QFETCH(bool, createFails);
        QFETCH(bool, prompted);
        QFETCH(bool, created);
        QFETCH(QString, snack);
        // The rows name people by user name; the flow gets their ids.
        if (picked) {
            // The ids are made in init(), which runs after the data function, so the table can
            // hold names only. Anything other than "vika" is taken as Boris.
            for (QString &id : *picked)
                id = id == u"vika" ? _f.vika.id : _f.boris.id;
        }
        // The answers are queued before the flow starts, since the host hands them out as soon as
        // the picker and the prompt are asked for.
        _f.host.pickUsersAnswers.push_back(picked);
        _f.host.promptAnswers.push_back(title);
        _repo->createGroupFails = createFails;
        // Tells the flow that its page is still on screen, so none of these rows ends because of a
        // closed page.
        std::function<bool()> shown = [] { return true; };
        // Runs the event loop until the flow has finished. An empty result means that no group was
        // made.
        const std::optional<QString> chatId = QCoro::waitFor(group_flow::run(_repo.get(), std::move(shown)));

        QCOMPARE(_f.host.pickUsersRequests.size(), 1);
        QVERIFY(_f.host.pickUsersRequests.first().exclude.isEmpty());
        QCOMPARE(_f.host.prompts.size(), prompted ? 1 : 0);
        if (prompted) {
            QCOMPARE(_f.host.prompts.first().maxLength, 128);
            QCOMPARE(_f.host.prompts.first().title, ::tr(u"group_title"_s));
        }
        QCOMPARE(chatId.has_value(), created);
        QCOMPARE(_f.host.snacks, snack.isEmpty() ? QStringList() : QStringList{::tr(snack)});
        // Without a group there is no chat id to read, and the picked list or the title may be
        // empty optionals.
        if (!created)
            return;
        QCOMPARE(_repo->groupsCreated.size(), 1);
        QCOMPARE(_repo->groupsCreated.first().first, *title);
        QCOMPARE(_repo->groupsCreated.first().second, *picked);
        const std::optional<Chat> chat = QCoro::waitFor(_repo->getChat(*chatId));
        QVERIFY(chat);
        // The creator is added to those picked: two members make a chat of three, and "me alone" a
        // chat of one.
        QCOMPARE(chat->members.size(), picked->size() + 1);
    }

    // A page closed while the picker or the prompt was open creates nothing.
    void groupFlowStopsWhenClosed()
    {
        NewChatState state;
        state.setTimers(_f.timers);
        state.setRepository(_repo.get());
        // With both answers ready, a flow that went on after the close would get as far as
        // creating the group.
        _f.host.pickUsersAnswers.push_back(QStringList{_f.boris.id});
        _f.host.promptAnswers.push_back(u"Team"_s);
        QSignalSpy chosen(&state, &NewChatState::chosen);
        // The state is closed before the actions are called, and all three have to end without a
        // group or a chosen chat.
        state.close();
        state.newGroup();
        state.openDirect(_f.boris.id);
        state.openSaved();
        QVERIFY(_repo->groupsCreated.isEmpty());
        QCOMPARE(chosen.count(), 0);
    }

    // The dialog's rows: a direct chat, saved messages and a new group each end in chosen(id);
    // a failing direct chat says why and leaves the dialog open.
    void newChatChoices()
    {
        {
            NewChatState state;
            state.setTimers(_f.timers);
            state.setRepository(_repo.get());
            QSignalSpy chosen(&state, &NewChatState::chosen);
            state.openDirect(_f.vika.id);
            // Checked without a wait: the repository is not told to hold the request, so the
            // signal has come by the time openDirect() returns.
            QCOMPARE(chosen.count(), 1);
            QCOMPARE(chosen.first().first().toString(), _repo->directChatWith(_f.vika.id).value_or(QString()));
        }
        {
            NewChatState state;
            state.setRepository(_repo.get());
            QSignalSpy chosen(&state, &NewChatState::chosen);
            state.openSaved();
            QCOMPARE(chosen.count(), 1);
            const std::optional<Chat> saved = QCoro::waitFor(_repo->getChat(chosen.first().first().toString()));
            // Saved messages are recognised from the side of their owner, hence Alice's id.
            QVERIFY(saved && saved->isSaved(_f.alice.id));
        }
        {
            NewChatState state;
            state.setRepository(_repo.get());
            // The flag stays set on the shared repository, so this block comes last; an
            // openDirect() in a later block would fail as well.
            _repo->openDirectFails = true;
            QSignalSpy chosen(&state, &NewChatState::chosen);
            state.openDirect(_f.vika.id);
            QCOMPARE(chosen.count(), 0);
            QVERIFY(state.isOpen());
            QCOMPARE(_f.host.snacks, QStringList{::tr(u"error_offline"_s)});
        }
    }

    // Every view that opens a direct chat (the new-chat dialog, a profile's "send_message", a
    // contact's row) does it the same way: the chat is handed on, a failure is said while the view
    // is shown and hands nothing on, and a view closed meanwhile gets nothing and says nothing.
    void directChatFromEveryView_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("closedMeanwhile");
        // Three views with four outcomes each make twelve rows. Being closed is combined with both
        // success and failure, because either answer may arrive too late.
        for (const char *view : {"new chat", "profile", "contacts"}) {
            const QString name = QString::fromLatin1(view);
            QTest::addRow("%s: opens", view) << name << false << false;
            QTest::addRow("%s: fails", view) << name << true << false;
            QTest::addRow("%s: closed, then opened", view) << name << false << true;
            QTest::addRow("%s: closed, then failed", view) << name << true << true;
        }
    }
    void directChatFromEveryView()
    {
        QFETCH(QString, view);
        QFETCH(bool, fails);
        QFETCH(bool, closedMeanwhile);
        // Declared before the spy and the callbacks that refer to them, so they outlive both. Just
        // the view named by the row gets a repository.
        NewChatState newChat;
        ProfileState profile;
        ContactsState contacts;
        // A spy is bound to its object and signal when it is built, so it can be made only once
        // the view is known.
        std::unique_ptr<QSignalSpy> handedOn;
        std::function<void()> start;
        std::function<void()> close;
        if (view == u"new chat") {
            newChat.setRepository(_repo.get());
            handedOn = std::make_unique<QSignalSpy>(&newChat, &NewChatState::chosen);
            start = [&] { newChat.openDirect(_f.vika.id); };
            close = [&] { newChat.close(); };
        } else if (view == u"profile") {
            profile.setRepository(_repo.get());
            profile.setUserId(_f.vika.id);
            // The page is loaded first, so that sendMessage() acts on a known user and its outcome
            // depends on the direct chat alone.
            QTRY_VERIFY(profile.loaded());
            handedOn = std::make_unique<QSignalSpy>(&profile, &ProfileState::chatOpened);
            start = [&] { profile.sendMessage(); };
            close = [&] { profile.close(); };
        } else {
            contacts.setRepository(_repo.get());
            QTRY_VERIFY(contacts.loaded());
            handedOn = std::make_unique<QSignalSpy>(&contacts, &ContactsState::chatOpened);
            start = [&] { contacts.openDirect(_f.vika.id); };
            close = [&] { contacts.close(); };
        }
        // Holding the request leaves a gap between start() and the answer in which the view can be
        // closed.
        _repo->holdOpenDirect = true;
        _repo->openDirectFails = fails;
        start();
        QCOMPARE(handedOn->count(), 0);
        if (closedMeanwhile)
            close();
        _repo->releaseOpenDirect();
        // A signal is expected in the success case alone. For the other rows the condition is true
        // at once, and the pass through the event loop below gives an unwanted signal or snack the
        // chance to appear.
        QTRY_VERIFY(handedOn->count() > 0 || fails || closedMeanwhile);
        spinEventLoop();

        const bool shown = !closedMeanwhile;
        // For a view closed before a failure, shown is false: no signal and no snack are expected.
        // Shown with a failure gives no signal and one snack.
        QCOMPARE(handedOn->count(), shown && !fails ? 1 : 0);
        // The spy may be empty, so its first entry is read only when there is one. The "none"
        // fallback keeps a missing chat from matching an empty id.
        if (handedOn->count() == 1)
            QCOMPARE(handedOn->first().first().toString(), _repo->directChatWith(_f.vika.id).value_or(u"none"_s));
        QCOMPARE(_f.host.snacks, shown && fails ? QStringList{::tr(u"error_offline"_s)} : QStringList());
    }

    // The rows fix which fact decides. My own profile goes by the mode, even when a presence is
    // given; another local user gets "local_chat" whatever the presence; for another online user
    // the presence text is used, with "e2ee_on" when there is none.
    void statusLine_data()
    {
        QTest::addColumn<bool>("own");
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("withPresence");
        QTest::addColumn<QString>("key");
        QTest::newRow("own local") << true << false << false << "mode_local";
        QTest::newRow("own online") << true << true << true << "status_online_lower";
        QTest::newRow("other local") << false << false << true << "local_chat";
        // An empty key marks the row whose text comes from presenceText() and not from a
        // translation.
        QTest::newRow("other online, presence") << false << true << true << "";
        QTest::newRow("other online, none") << false << true << false << "e2ee_on";
    }
    void statusLine()
    {
        QFETCH(bool, own);
        QFETCH(bool, online);
        QFETCH(bool, withPresence);
        QFETCH(QString, key);
        // Taken once and used for both the expected and the actual text, so a text that depends on
        // the time cannot differ between them.
        const QDateTime now = _f.fixture.clock.now();
        const Presence presence{.online = true};
        const auto given = withPresence ? std::optional<Presence>(presence) : std::nullopt;
        const QString expected = key.isEmpty() ? presenceText(presence, now) : ::tr(key);
        QCOMPARE(profile_status::line(own, online, given, now), expected);
    }

    // My local profile: its mode, no shared content, a pictureless avatar that does not react;
    // another user online: "e2ee_on" until a presence arrives; send_message ends in chatOpened.
    void profilePages()
    {
        ProfileState mine;
        mine.setRepository(_repo.get());
        mine.setUserId(_f.alice.id);
        QTRY_VERIFY(mine.loaded());
        QVERIFY(mine.own());
        QCOMPARE(mine.titleKey(), u"my_profile"_s);
        QCOMPARE(mine.statusText(), ::tr(u"mode_local"_s));
        QVERIFY(!mine.avatarTappable());
        QVERIFY(mine.sharedChatId().isEmpty());

        // Switched before the second page gets its repository, so that page is set up as online
        // from the start. No presence has been stored for Boris yet.
        _repo->pretendOnline = true;
        ProfileState other;
        other.setClock(_f.fixture.clock);
        other.setRepository(_repo.get());
        other.setUserId(_f.boris.id);
        QTRY_VERIFY(other.loaded());
        QCOMPARE(other.titleKey(), u"user_info"_s);
        QCOMPARE(other.statusText(), ::tr(u"e2ee_on"_s));
        QVERIFY(other.sharedChatId().isEmpty());
        QSignalSpy status(&other, &ProfileState::statusChanged);
        // The presence is stored before the event is sent, because the event carries just the
        // user's id and the page has to look the value up.
        _repo->presences.insert(_f.boris.id, Presence{.online = true});
        _repo->events()->emitEvent(PresenceChanged{_f.boris.id});
        QTRY_COMPARE(status.count(), 1);
        QCOMPARE(other.statusText(), presenceText(Presence{.online = true}, _f.fixture.clock.now()));

        QSignalSpy opened(&other, &ProfileState::chatOpened);
        other.sendMessage();
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.first().first().toString(), _repo->directChatWith(_f.boris.id).value_or(u"none"_s));

        other.copyHandle();
        // The handle is the user name with an "@" in front, not the display name "Boris".
        QCOMPARE(QGuiApplication::clipboard()->text(), u"@boris"_s);
        QCOMPARE(_f.host.snacks.last(), ::tr(u"copied"_s));
    }

    // The contacts filter: lower-cased, not trimmed, display name or user name, order kept.
    void contactsFilter_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("empty") << QString() << QStringList{"anna", "robert"};
        QTest::newRow("capitals find a user name") << u"BOB"_s << QStringList{"robert"};
        QTest::newRow("display name") << u"ann"_s << QStringList{"anna"};
        // The space is part of the search text, and neither "robert" nor "bob" contains " bob".
        // The new-message sections trim the same kind of input.
        QTest::newRow("spaces are not trimmed") << u" bob"_s << QStringList{};
        QTest::newRow("nobody") << u"zed"_s << QStringList{};
    }
    void contactsFilter()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, shown);
        const QList<UserProfile> contacts = {person(u"anna"_s, u"Anna"_s, u"ann_k"_s),
                                             person(u"robert"_s, u"robert"_s, u"bob"_s)};
        // The filter is called directly, with no page or repository, and the ids come back in the
        // order of the given contacts.
        QCOMPARE(idsOf(contacts_filter::apply(contacts, query)), shown);
    }

    // Rows carry the presence when one is known, else the user name; a presence change and a
    // changed chat list are followed; a row's chat comes back through chatOpened.
    void contactsPage()
    {
        ContactsState contacts;
        contacts.setClock(_f.fixture.clock);
        contacts.setRepository(_repo.get());
        QTRY_VERIFY(contacts.loaded());
        QCOMPARE(idsOf(contacts.rows()), (QStringList{_f.boris.id, _f.vika.id}));
        // In local mode with no presence stored, the second line falls back to the user name.
        QCOMPARE(contacts.rows().first().toMap().value(u"subtitle"_s).toString(), u"@boris"_s);

        _repo->pretendOnline = true;
        _repo->presences.insert(_f.boris.id, Presence{.online = true});
        QSignalSpy rows(&contacts, &ContactsState::rowsChanged);
        // This event names no user, unlike the one in the profile test, and the list still has to
        // read the presences again.
        _repo->events()->emitEvent(PresenceChanged{});
        // At least one, because how often the rows are rebuilt for one event is not part of what
        // is checked.
        QTRY_VERIFY(rows.count() >= 1);
        const QVariantMap boris = contacts.rows().first().toMap();
        QCOMPARE(boris.value(u"subtitle"_s).toString(), presenceText(Presence{.online = true}, _f.fixture.clock.now()));
        QVERIFY(boris.value(u"subtitleOnline"_s).toBool());

        // The filter acts at once, with no timer: "VIK" is lower-cased and leaves Vika.
        contacts.setQuery(u"VIK"_s);
        QCOMPARE(idsOf(contacts.rows()), QStringList{_f.vika.id});
        _f.state->local()->createProfile(u"Viktor"_s, u"viktor"_s);
        // The new profile shows up after this event. The filter stays in force during the reload,
        // so the two rows are Vika and Viktor, without Boris.
        _repo->events()->emitEvent(ChatsChanged{});
        QTRY_COMPARE(contacts.rows().size(), 2);

        QSignalSpy opened(&contacts, &ContactsState::chatOpened);
        contacts.openDirect(_f.vika.id);
        QCOMPARE(opened.count(), 1);
    }
};

VARNEL_TEST(TestPeopleStates)
#include "test_people_states.moc"
