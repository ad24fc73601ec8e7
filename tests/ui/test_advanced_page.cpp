// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_privacy_fixtures.h"
#include "test_registry.h"

#include "i18n.h"
#include "repo/local_workspace.h"
#include "repo/online/online_repository.h"
#include "ui/settings/advanced_page_state.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// What the server at the typed address does when the account tries to move there. move() turns the
// value into server setup before the flow starts, so a new value needs a case there as well as a
// row in move_data().
enum class SecondServer {
    Clone,        // holds the account's clone
    Empty,        // knows nobody
    OtherUser,    // another user answers
    Failing,      // answers 500
    Malformed,    // answers with a body that is no JSON
    MissingUser,  // answers JSON without the user
    Unreachable,  // refuses connections
};

} // namespace

// The macro specialises a template of Qt's, so it has to stand outside the namespace above.
Q_DECLARE_METATYPE(SecondServer)

// The advanced page: its two switches, and the server move with the notice of every outcome on
// the window's host.
class TestAdvancedPage : public QObject, AliceSignedIn
{
    Q_OBJECT

    std::unique_ptr<TestServer> _second;

private Q_SLOTS:
    // Runs before every data row, so each move starts from a freshly signed-in account and a
    // second server without leftovers from the row before.
    void init()
    {
        makeServer();
        _second = std::make_unique<TestServer>();
        QVERIFY(signIn(alice));
    }
    // The order matters. The host is uninstalled while the state still exists, and the state goes
    // before _second because after a successful move its repository is connected to that server.
    void cleanup()
    {
        RecordingUiHost::uninstall();
        state.reset();
        _second.reset();
        signOut();
    }

    void switchesWrite()
    {
        AdvancedPageState page(*state);
        // Both switches start switched on, so turning them off is a real change for the page and
        // for the file.
        QVERIFY(page.closeToTray() && page.linkPreviews());
        page.setCloseToTray(false);
        page.setLinkPreviews(false);
        QVERIFY(!page.closeToTray() && !page.linkPreviews());
        // The page shows the new value at once, but the file may be written later, hence the
        // retry. Loading the settings anew reads what is on disk, not what the state holds in
        // memory.
        QTRY_VERIFY(!Settings::load(computer->dir.path()).closeToTray);
        QVERIFY(!Settings::load(computer->dir.path()).linkPreviews);
    }

    void move_data()
    {
        QTest::addColumn<SecondServer>("second");
        QTest::addColumn<QString>("typed"); // "%1" is the second server's address
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("moved");
        // The spaces and the final slash must be stripped: the move succeeds, and the account's
        // server is later compared with the bare base address.
        QTest::newRow("clone") << SecondServer::Clone << u"  %1/  "_s << u"move_server_done"_s << true;
        QTest::newRow("nobody there") << SecondServer::Empty << u"%1"_s << u"error_move_not_found"_s << false;
        QTest::newRow("another user") << SecondServer::OtherUser << u"%1"_s << u"error_move_other_account"_s << false;
        QTest::newRow("server failing") << SecondServer::Failing << u"%1"_s << u"error_server"_s << false;
        // Here the address is well formed and something answers, so the notice must not blame what
        // was typed.
        QTest::newRow("no json is no bad address") << SecondServer::Malformed << u"%1"_s << u"error_generic"_s << false;
        QTest::newRow("no user") << SecondServer::MissingUser << u"%1"_s << u"error_generic"_s << false;
        QTest::newRow("unreachable") << SecondServer::Unreachable << u"%1"_s << u"error_generic"_s << false;
        // This row and the two after it contain no "%1" and are typed as they stand, so the second
        // server is not addressed. The text itself has to be refused.
        QTest::newRow("plain http") << SecondServer::Clone << u"http://127.0.0.1:1"_s << u"error_bad_url"_s << false;
        QTest::newRow("not an address") << SecondServer::Clone << u"https://exa mple"_s << u"error_bad_url"_s << false;
        QTest::newRow("another scheme") << SecondServer::Clone << u"ftp://host"_s << u"error_bad_url"_s << false;
    }
    void move()
    {
        QFETCH(SecondServer, second);
        QFETCH(QString, typed);
        QFETCH(QString, notice);
        QFETCH(bool, moved);
        switch (second) {
        case SecondServer::Clone:
            _second->cloneAccount(alice);
            break;
        case SecondServer::Empty:
            break;
        case SecondServer::OtherUser: {
            // Bob's id differs from Alice's, so the server answers properly but for the wrong
            // person, which needs a notice of its own.
            const TestAccount bob = _second->createAccount(u"bob"_s);
            _second->answerRequests("GET", u"/api/v1/me"_s, Json{{"user", {{"id", bob.userId.toStdString()}}}});
            break;
        }
        case SecondServer::Failing:
            _second->failRequests("GET", u"/api/v1/me"_s, ServerFault::Status, -1, 500);
            break;
        case SecondServer::Malformed:
            // The status is 200, so only the unreadable body can make the move fail.
            _second->failRequests("GET", u"/api/v1/me"_s, ServerFault::NonJson, -1, 200);
            break;
        case SecondServer::MissingUser:
            // Valid JSON with a "users" key where the OtherUser case has "user", so parsing
            // succeeds and the look-up of the user fails.
            _second->answerRequests("GET", u"/api/v1/me"_s, Json{{"users", 1}});
            break;
        case SecondServer::Unreachable:
            _second->setUnreachable(true);
            break;
        }
        // Qt Test calls move_data() before init(), when the second server does not exist yet, so
        // the rows carry "%1" and the address is filled in here.
        const QString address = typed.contains(u"%1"_s) ? typed.arg(_second->baseUrl()) : typed;
        AdvancedPageState page(*state);
        QCOMPARE(page.serverAddress(), server->baseUrl());
        // Queued before the flow starts, because an empty queue would answer the prompt as if it
        // had been cancelled.
        host.promptAnswers.push_back(address);
        QCoro::waitFor(page.moveServerFlow());
        QCOMPARE(host.prompts.first().title, ::tr(u"move_server"_s));
        QCOMPARE(host.prompts.first().initial, server->baseUrl());
        QCOMPARE(host.prompts.first().maxLength, 128);
        // The whole list is compared, so a second notice after the first would fail too.
        QCOMPARE(host.snacks, QStringList{::tr(notice)});
        if (moved) {
            // repo() may be null for a while after the move, so it is tested before use and the
            // whole condition is retried.
            QTRY_VERIFY(repo() && repo()->connection() == ConnectionStatus::online);
            QCOMPARE(repo()->account().server(), _second->baseUrl());
            QCOMPARE(page.serverAddress(), _second->baseUrl());
        } else {
            // A move that failed must leave the account with a repository on its old server.
            QTRY_VERIFY(repo());
            QCOMPARE(repo()->account().server(), server->baseUrl());
        }
        // Read from disk, so the server is also right for the next start: the new one after a
        // move, the old one after a failure.
        QCOMPARE(Settings::load(computer->dir.path()).onlineAccounts.first().server(),
                 moved ? _second->baseUrl() : server->baseUrl());
    }

    // Nothing typed, only spaces, or a cancelled prompt move nothing and say nothing.
    void blankAnswers_data()
    {
        QTest::addColumn<std::optional<QString>>("answer");
        // An answer that holds nothing, as opposed to the empty string of the next row; the flow
        // has to treat both alike.
        QTest::newRow("cancelled") << std::optional<QString>();
        QTest::newRow("empty") << std::optional<QString>(QString());
        QTest::newRow("spaces") << std::optional<QString>(u"   "_s);
    }
    void blankAnswers()
    {
        QFETCH(std::optional<QString>, answer);
        AdvancedPageState page(*state);
        host.promptAnswers.push_back(answer);
        QCoro::waitFor(page.moveServerFlow());
        QVERIFY(host.snacks.isEmpty());
        QCOMPARE(repo()->account().server(), server->baseUrl());
    }

    // Without its tokens the account cannot move.
    void lostTokens()
    {
        // Removes only the stored tokens, under the key made of "tokens." and the account's key,
        // while the account stays open in the state.
        QCoro::waitFor(computer->store->remove(u"tokens."_s + repo()->account().key()));
        // Called directly, without the page's prompt, so no answer is queued and the host is
        // passed in to receive the notice.
        QCoro::waitFor(moveAccountTo(state.get(), &host, _second->baseUrl()));
        QCOMPARE(host.snacks, QStringList{::tr(u"error_session"_s)});
    }

    // Local mode has no server to move from.
    void localModeHasNoServerRow()
    {
        QCoro::waitFor(state->enterLocal());
        const UserProfile me = state->local()->createProfile(u"Alice"_s);
        QCoro::waitFor(state->selectLocalProfile(me.id));
        AdvancedPageState page(*state);
        QVERIFY(!page.isOnline());
        QCOMPARE(page.serverAddress(), QString());
        // The flow has to end before it asks anything. No answer is queued, so a prompt would pass
        // as cancelled, and only the list of recorded prompts can show that it was opened.
        QCoro::waitFor(page.moveServerFlow());
        QVERIFY(host.prompts.isEmpty());
        QCoro::waitFor(state->wipeLocal());
    }
};

VARNEL_TEST(TestAdvancedPage)
#include "test_advanced_page.moc"
