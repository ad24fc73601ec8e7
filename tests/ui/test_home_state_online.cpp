// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_state_fixture.h"
#include "async_test.h"
#include "home_fakes.h"
#include "manual_view_timers.h"
#include "online/online_repository_fixture.h"
#include "recording_ui_host.h"
#include "test_registry.h"

#include "data/chat_store.h"
#include "repo/event_stream.h"
#include "ui/home/home_chat_list_model.h"
#include "ui/home/home_state.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The home screen of an online account against the test server: presence for the list it has
// just stored, at most once in 90 s unless the connection came back, and the online dots.
class TestHomeStateOnline : public QObject, TwoDevices
{
    Q_OBJECT

    AppStateFixture _fixture;
    std::unique_ptr<AppState> _state;
    ManualViewTimers _timers{&_fixture.clock};
    HomeDesktopLog _desktop;

    int presenceRequests() const { return int(server->requestsTo("GET", u"/api/v1/presence"_s).size()); }

private Q_SLOTS:
    void init()
    {
        startDevices();
        _state = _fixture.start();
    }
    void cleanup()
    {
        _state.reset();
        stopDevices();
    }

    void presenceIsThrottledAndShown()
    {
        const QString chat = server->createDirectChat(alice->account(), bob->account());
        QTRY_VERIFY(alice->repo().store().getChat(chat, alice->account().userId).has_value());
        const int before = presenceRequests();

        HomeState home(*_state, alice->repo(), _fixture.clock, _timers, _desktop.services());
        home.setWindowWidth(1280);
        home.start();
        QTRY_VERIFY(!home.loading());
        QCOMPARE(home.chats()->rowCount(), 1);
        QCOMPARE(home.connectionName(), u"online"_s);
        // The session was online before the screen: the first list's peers are asked at once.
        QTRY_COMPARE(presenceRequests(), before + 1);
        QVERIFY(server->requestsTo("GET", u"/api/v1/presence"_s).last().query.queryItemValue(u"ids"_s)
                    .contains(bob->account().userId));
        // Bob is connected: after the repaint's debounce the row shows it.
        QTRY_VERIFY([&] {
            _timers.advance(HomeState::presenceDebounceMs);
            return home.chats()->get(0).value(u"online"_s).toBool();
        }());

        // Reloads within 90 s ask nothing more.
        for (int i = 0; i < 3; ++i) {
            alice->repo().events()->emitEvent(ChatsChanged{});
            QCoreApplication::processEvents();
            _timers.advance(HomeState::reloadDebounceMs);
            QTest::qWait(0);
        }
        const int reloads = home.reloadsStarted();
        QTRY_COMPARE(home.reloadsStarted(), reloads);
        QCOMPARE(presenceRequests(), before + 1);

        // The connection coming back forces one.
        home.onEvent(ConnectionChanged{ConnectionStatus::online});
        QTRY_COMPARE(presenceRequests(), before + 2);

        // After 90 s the next reload asks again.
        _timers.advance(HomeState::presenceThrottleMs);
        alice->repo().events()->emitEvent(ChatsChanged{});
        QCoreApplication::processEvents();
        _timers.advance(HomeState::reloadDebounceMs);
        QTRY_COMPARE(presenceRequests(), before + 3);
    }

    // An incoming message from the other account reaches the list row by row and the notice.
    void aMessageFromTheServerUpdatesTheRow()
    {
        const QString chat = server->createDirectChat(alice->account(), bob->account());
        QTRY_VERIFY(alice->repo().store().getChat(chat, alice->account().userId).has_value());
        HomeState home(*_state, alice->repo(), _fixture.clock, _timers, _desktop.services());
        home.setWindowWidth(1280);
        home.start();
        QTRY_VERIFY(!home.loading());
        // Bob learns of the chat from his own socket, which may come after Alice's.
        QTRY_VERIFY(bob->repo().store().getChat(chat, bob->account().userId).has_value());
        QCOMPARE(outcomeOf(bob->repo().sendText(chat, u"over the wire"_s, std::nullopt)), u"done"_s);
        QTRY_VERIFY([&] {
            _timers.advance(HomeState::reloadDebounceMs);
            return home.chats()->get(0).value(u"previewText"_s) == u"over the wire"_s;
        }());
        QCOMPARE(home.chats()->get(0).value(u"unread"_s).toInt(), 1);
        QTRY_VERIFY(_desktop.played.contains(u"notify"_s));
    }
};

VARNEL_TEST(TestHomeStateOnline)
#include "test_home_state_online.moc"
