// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_state_fixture.h"
#include "manual_view_timers.h"
#include "online/online_repository_fixture.h"
#include "recording_ui_host.h"
#include "test_registry.h"

#include "i18n.h"
#include "repo/event_stream.h"
#include "repo/online/online_repository.h"
#include "ui/chat/presence_text.h"
#include "ui/people/group_flow.h"
#include "ui/people/new_chat_state.h"
#include "ui/people/new_message_state.h"
#include "ui/people/profile_state.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// The people screens of an online account against the test server (alice and bob).
class TestPeopleOnline : public QObject, TwoDevices
{
    Q_OBJECT

    AppStateFixture _fixture;
    std::unique_ptr<AppState> _state;
    ManualViewTimers _timers{&_fixture.clock};
    RecordingUiHost _host;

    qsizetype searches() const { return server->requestsTo("GET", u"/api/v1/users/search"_s).size(); }

private Q_SLOTS:
    void init()
    {
        startDevices();
        _state = _fixture.start();
        _host.installFor(*_state);
    }
    void cleanup()
    {
        RecordingUiHost::uninstall();
        _state.reset();
        stopDevices();
    }

    // Nothing is asked at opening; the typed text reaches the server after the delay; spaces
    // alone are answered by the repository without a request.
    void dialogSearchesTheServer()
    {
        NewChatState dialog;
        dialog.setTimers(_timers);
        dialog.setRepository(&alice->repo());
        QCOMPARE(dialog.hintKey(), u"search_users_online"_s);
        const qsizetype before = searches();
        QCoreApplication::processEvents();
        QCOMPARE(searches(), before);

        dialog.search()->setText(u"  "_s);
        _timers.advance(300);
        QTRY_VERIFY(!dialog.search()->loading());
        QCOMPARE(searches(), before);
        QCOMPARE(dialog.search()->emptyKey(), u"nothing_found"_s);

        dialog.search()->setText(u" bo"_s);
        _timers.advance(300);
        QTRY_VERIFY(!dialog.search()->users().isEmpty());
        QCOMPARE(searches(), before + 1);
        QCOMPARE(dialog.search()->users().first().id, bob->account().userId);

        QSignalSpy chosen(&dialog, &NewChatState::chosen);
        dialog.openDirect(bob->account().userId);
        QTRY_COMPARE(chosen.count(), 1);
        QCOMPARE(alice->repo().directChatWith(bob->account().userId), chosen.first().first().toString());
    }

    // The group flow creates the group on the server with the picked member.
    void groupOnTheServer()
    {
        _host.pickUsersAnswers.push_back(QStringList{bob->account().userId});
        _host.promptAnswers.push_back(u"Online team"_s);
        std::function<bool()> shown = [] { return true; };
        const std::optional<QString> chatId = QCoro::waitFor(group_flow::run(&alice->repo(), std::move(shown)));
        QVERIFY2(chatId, qPrintable(_host.snacks.join(u"; ")));
        const std::optional<Chat> chat = QCoro::waitFor(alice->repo().getChat(*chatId));
        QVERIFY(chat);
        QCOMPARE(chat->type, ChatType::group);
        QCOMPARE(chat->title, u"Online team"_s);
        QVERIFY(chat->member(bob->account().userId).has_value());
    }

    // On the new-message page bob is a global result until he is a contact; then he is listed
    // once, under "contacts".
    void newMessageSectionsOnline()
    {
        {
            NewMessageState page;
            page.setTimers(_timers);
            page.setRepository(&alice->repo());
            page.setText(u"bob"_s);
            _timers.advance(300);
            QTRY_VERIFY(!page.sections().global.isEmpty());
            QCOMPARE(page.sections().global.first().id, bob->account().userId);
            QVERIFY(page.sections().contacts.isEmpty());
        }
        QCoro::waitFor(alice->repo().openDirect(bob->account().userId));
        NewMessageState page;
        page.setTimers(_timers);
        page.setRepository(&alice->repo());
        QTRY_VERIFY(!page.sections().contacts.isEmpty());
        page.setText(u"bob"_s);
        _timers.advance(300);
        QTRY_VERIFY(!page.searching());
        QCOMPARE(page.sections().contacts.size(), 1);
        QVERIFY(page.sections().global.isEmpty());
    }

    // Bob's profile asks for his presence at set-up and shows it once it arrives.
    void profileFetchesPresence()
    {
        // The store learns of bob from a search; an unknown user would keep the page waiting.
        QCoro::waitFor(alice->repo().searchUsers(u"bob"_s));
        ProfileState profile;
        profile.setClock(_fixture.clock);
        profile.setRepository(&alice->repo());
        profile.setUserId(bob->account().userId);
        QTRY_VERIFY(profile.loaded());
        QTRY_VERIFY(alice->repo().cachedPresence(bob->account().userId).has_value());
        QTRY_COMPARE(profile.statusText(),
                     presenceText(*alice->repo().cachedPresence(bob->account().userId), _fixture.clock.now()));
    }
};

VARNEL_TEST(TestPeopleOnline)
#include "test_people_online.moc"
