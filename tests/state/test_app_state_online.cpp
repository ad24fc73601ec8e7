// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_state_fixture.h"
#include "online_computer.h"
#include "async_test.h"
#include "core/event_subscription.h"
#include "core/text.h"
#include "data/chat_store.h"
#include "online_test_options.h"
#include "repo/event_stream.h"
#include "repo/local_workspace.h"
#include "repo/online/online_repository.h"
#include "security/keychain_store.h"
#include "server/server_state.h"
#include "server/test_server.h"
#include "state/online_session_options.h"
#include "state/platform_services.h"
#include "test_registry.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

// Exercises online accounts end to end: a state on a simulated computer talks to test servers, and
// the tests compare its open sessions with the keyring entries, the settings on disk and what the
// server recorded. Accounts either sign in during the test or are planted as if remembered from an
// earlier run. Many tests then destroy the state and start another on the same computer, so that
// only stored data can explain the result. Where timing matters, keyring reads or writes are held
// back and released at a chosen moment.
#define REQUIRE_KEYRING()                                                                   \
    if (qEnvironmentVariableIsEmpty("VARNEL_KEYRING_HOME"))                                \
        QSKIP("needs the private keyring of scripts/with-keyring");

namespace {

// The result is null both when no repository is open and when the open one is not an online one,
// so callers can use it as a test for an online session.
OnlineRepository *current(const AppState &state)
{
    return qobject_cast<OnlineRepository *>(state.repo());
}

// An empty name means that no online session is current, which lets data rows express "nobody" as
// QString().
QString currentUser(const AppState &state)
{
    return current(state) ? current(state)->account().username() : QString();
}

// Keeps the order of sessions(), which several tests compare exactly: a newly signed-in account is
// expected at the end.
QStringList openUsers(const AppState &state)
{
    QStringList names;
    for (OnlineRepository *session : state.sessions())
        names << session->account().username();
    return names;
}

// Takes its argument by value, so the sort works on a copy. Used where background sessions may
// open in varying order.
QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}

// Lists the remembered accounts, which can be more than the open ones: an account logged out
// without a wipe is still found here.
QStringList storedUsers(const Settings &settings)
{
    QStringList names;
    for (const OnlineAccount &account : settings.onlineAccounts)
        names << account.username();
    return names;
}

// Matches on the device id and not on the user, because one user can have several devices and only
// one of them is expected to log out. The search covers the requests the server still has on
// record.
bool loggedOut(TestServer &server, const QString &deviceId)
{
    for (const RecordedRequest &request : server.requestsTo("POST", u"/api/v1/auth/logout"_s)) {
        if (request.deviceId == deviceId)
            return true;
    }
    return false;
}

// The open sessions as a call manager sees them; a session detached twice or never attached fails.
class RecordingCalls : public CallService
{
public:
    QStringList open;

    // A session attached twice would put its name in the list twice, which the exact list
    // comparisons in the test would catch.
    void attach(OnlineRepository &session) override { open << session.account().username(); }
    void detach(OnlineRepository &session) override
    {
        // removeOne returns false when the name is absent. QVERIFY2 then records the failure and
        // returns from this override only, so the calling code carries on.
        QVERIFY2(open.removeOne(session.account().username()), "detached without being attached");
    }
};

} // namespace

class TestAppStateOnline : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init before each test function and data row, and a skip raised here also skips
    // the body that would follow.
    void init() { REQUIRE_KEYRING(); }

    void signInOrRegister_data()
    {
        QTest::addColumn<bool>("registering");
        QTest::addColumn<QString>("cloudPassword");
        QTest::newRow("register") << true << QString();
        QTest::newRow("register with a cloud password") << true << u"cloud"_s;
        QTest::newRow("sign in") << false << QString();
        QTest::newRow("sign in with a cloud password") << false << u"cloud"_s;
    }
    void signInOrRegister()
    {
        QFETCH(bool, registering);
        QFETCH(QString, cloudPassword);
        TestServer server;
        OnlineComputer computer;
        if (!registering) {
            // Only the sign-in rows need an existing account; the register rows leave its creation
            // to the request under test.
            const TestAccount ann = server.createAccount(u"ann"_s, u"secret"_s, u"Ann A."_s);
            if (!cloudPassword.isEmpty())
                server.setCloudPassword(ann, cloudPassword, u"sky"_s);
        }
        auto state = computer.start();
        state->showOnlineLogin();
        // No cloud password is passed as nullopt and not as an empty string, so "not given" stays
        // distinct from "given but empty".
        const std::optional<QString> cloud = cloudPassword.isEmpty() ? std::nullopt : std::optional(cloudPassword);
        if (!registering && cloud) {
            // Asked for, then refused when wrong: both reach the login screen as the server said.
            QCOMPARE(signIn(*state, server, u"ann"_s), u"ApiException(403, cloud_password_required)"_s);
            QCOMPARE(signIn(*state, server, u"ann"_s, false, u"cloudy"_s), u"ApiException(403, bad_cloud_password)"_s);
            QCOMPARE(state->phase(), AppPhase::onlineLogin);
            QVERIFY(computer.onDisk().onlineAccounts.isEmpty());
        }

        QCOMPARE(signIn(*state, server, u"ann"_s, registering, cloud), u"done"_s);
        QCOMPARE(state->phase(), AppPhase::home);
        OnlineRepository *session = current(*state);
        QVERIFY(session);
        QCOMPARE(state->sessions(), QList<OnlineRepository *>{session});
        // Copied by value, because the session it comes from is gone after state.reset() and the
        // account is compared once more at the end.
        const OnlineAccount account = session->account();
        QCOMPARE(account.server(), server.baseUrl());
        // This key ties the stored parts together: the folder online/<key> and the keyring entries
        // tokens.<key> and dbkey.online.<key>.
        const QString key = account.key();
        // The profile from the sign-in answer is there before the bootstrap has run.
        QCOMPARE(session->me().displayName, registering ? u"ANN"_s : u"Ann A."_s);
        QVERIFY(QFile::exists(QDir(computer.dir.path()).filePath(u"online/"_s + key + u"/cache.db"_s)));

        // A missing keyring entry is replaced by an empty JSON object so that there is still text
        // to parse.
        const Tokens tokens = Tokens::fromJson(json::parse(computer.secret(u"tokens."_s + key).value_or(u"{}"_s).toUtf8()));
        QCOMPARE(tokens.access, session->api().tokens()->access);
        QVERIFY(computer.secret(u"dbkey.online."_s + key));
        const Settings onDisk = computer.onDisk();
        QCOMPARE(onDisk.onlineAccounts, QList<OnlineAccount>{account});
        QCOMPARE(onDisk.activeOnlineAccount, key);
        QCOMPARE(onDisk.lastServer, server.baseUrl());
        QCOMPARE(onDisk.lastMode, u"online"_s);
        const QList<RecordedRequest> signIns =
            server.requestsTo("POST", registering ? u"/api/v1/auth/register"_s : u"/api/v1/auth/login"_s);
        // The row that signs in with a cloud password was refused twice before, so the last
        // recorded request is the one that succeeded.
        QCOMPARE(json::reqString(signIns.last().json, "device_name"), AppState::deviceName());
        // Home is shown without waiting for the connection, so this has to poll.
        QTRY_VERIFY_WITH_TIMEOUT(session->connected(), 10000);

        // The next start opens it again.
        state.reset();
        state = computer.start();
        QCOMPARE(state->phase(), AppPhase::home);
        QCOMPARE(current(*state)->account(), account);
    }

    void signingInAgainReplacesTheStoredAccount()
    {
        TestServer server;
        OnlineComputer computer;
        auto state = computer.start();
        signInAll(*state, server, {u"ann"_s, u"bob"_s});
        OnlineRepository *first = state->sessions().first();
        const QString oldKey = first->account().key();
        // A QPointer turns null when its object is destroyed, so the end of the old session can be
        // observed without touching a dangling pointer.
        const QPointer<OnlineRepository> old(first);

        QVERIFY(state->addAccount());
        QCOMPARE(signIn(*state, server, u"ann"_s), u"done"_s);
        // The old session for ann is replaced, not updated in place: the order goes from ann, bob
        // to bob, ann, and the new session has a different key.
        QCOMPARE(openUsers(*state), (QStringList{u"bob"_s, u"ann"_s}));
        QCOMPARE(currentUser(*state), u"ann"_s);
        QVERIFY(current(*state)->account().key() != oldKey);
        QTRY_VERIFY(!old);
        QCOMPARE(storedUsers(computer.onDisk()), (QStringList{u"bob"_s, u"ann"_s}));
        QVERIFY(!computer.secret(u"tokens."_s + oldKey));
    }

    // Fifteen accounts from the last run: the active one current, the others opening in the
    // background while the login screen adds one more.
    void fifteenAccountsAndTheSixteenthRefused()
    {
        TestServer server;
        OnlineComputer computer;
        const TestAccount extra = server.createAccount(u"extra"_s);
        // The 3 selects the active account, which is why user3 is expected to be current right
        // after the start.
        rememberAccountLimit(computer, server, 3);

        auto state = computer.start();
        QCOMPARE(state->phase(), AppPhase::home);
        QCOMPARE(currentUser(*state), u"user3"_s);
        QVERIFY(state->addAccount());
        QCOMPARE(state->phase(), AppPhase::onlineLogin);
        // The login screen was opened while sessions were still arriving. Once the last one is
        // open the limit is reached and canAddAccount turns false.
        QTRY_COMPARE_WITH_TIMEOUT(state->sessions().size(), AppState::accountLimit, 20000);
        QVERIFY(!state->canAddAccount());

        // Empties the record, so that a logout found below can only come from the refused sign-in.
        server.clearRequests();
        QCOMPARE(signIn(*state, server, u"extra"_s), u"RepositoryException(error_account_limit)"_s);
        // The refusal comes after the server has accepted the password and registered a new
        // device. That device is the last in the user's list, and it has to be logged out again or
        // it would remain signed in on the server.
        const QString refusedDevice = server.state().users.at(extra.userId).deviceIds.last();
        QVERIFY(refusedDevice != extra.deviceId);
        QVERIFY(loggedOut(server, refusedDevice));
        QCOMPARE(state->phase(), AppPhase::onlineLogin);
        QCOMPARE(state->sessions().size(), AppState::accountLimit);
        QCOMPARE(computer.onDisk().onlineAccounts.size(), AppState::accountLimit);
        QVERIFY(!storedUsers(computer.onDisk()).contains(u"extra"_s));

        // One of the open accounts again: its session gives way, so the limit does not refuse it.
        QCOMPARE(signIn(*state, server, u"user7"_s), u"done"_s);
        QCOMPARE(currentUser(*state), u"user7"_s);
        // One session closes and one opens, so the total is unchanged, and user7 must appear once
        // and not twice.
        QCOMPARE(state->sessions().size(), AppState::accountLimit);
        QCOMPARE(openUsers(*state).count(u"user7"_s), 1);
        QCOMPARE(computer.onDisk().onlineAccounts.size(), AppState::accountLimit);
        // With the limit reached, addAccount reports false and leaves the phase at home instead of
        // showing the login screen.
        QVERIFY(!state->addAccount());
        QCOMPARE(state->phase(), AppPhase::home);
    }

    void switchAndLogOutOneOfSeveral()
    {
        TestServer server;
        OnlineComputer computer;
        auto state = computer.start();
        signInAll(*state, server, {u"ann"_s, u"bob"_s, u"cy"_s});
        QCOMPARE(openUsers(*state), (QStringList{u"ann"_s, u"bob"_s, u"cy"_s}));
        QCOMPARE(currentUser(*state), u"cy"_s);
        // Sessions are listed in the order they were opened, so index 0 is ann and index 1 is bob.
        // The keys are copied now because they are needed after these sessions have closed.
        OnlineRepository *ann = state->sessions()[0];
        OnlineRepository *bob = state->sessions()[1];
        const QString annKey = ann->account().key();
        const QString bobKey = bob->account().key();

        // Switching changes only which session is current: the phase stays at home, all three
        // remain open, and the choice is written to disk for the next start.
        QCoro::waitFor(state->switchAccount(annKey));
        QCOMPARE(state->repo(), ann);
        QCOMPARE(state->phase(), AppPhase::home);
        QCOMPARE(computer.onDisk().activeOnlineAccount, annKey);
        QCOMPARE(state->sessions().size(), 3);

        // Without wipe only the tokens go; the first-opened remaining account comes next.
        const QString annDevice = ann->account().deviceId();
        // Logs out the current account, ann. Her device id was read beforehand, since her session
        // closes in this call and the server's record is searched for that id afterwards.
        QCOMPARE(outcomeOf(state->logoutOnline()), u"done"_s);
        QVERIFY(loggedOut(server, annDevice));
        QCOMPARE(openUsers(*state), (QStringList{u"bob"_s, u"cy"_s}));
        QCOMPARE(state->repo(), bob);
        QCOMPARE(computer.onDisk().activeOnlineAccount, bobKey);
        QVERIFY(!computer.secret(u"tokens."_s + annKey));
        QVERIFY(computer.secret(u"dbkey.online."_s + annKey));
        QVERIFY(QDir(QDir(computer.dir.path()).filePath(u"online/"_s + annKey)).exists());
        // ann remains listed although her session is closed, and her database key and folder are
        // kept with the entry.
        QCOMPARE(storedUsers(computer.onDisk()), (QStringList{u"ann"_s, u"bob"_s, u"cy"_s}));

        // With wipe its key, folder and entry go as well.
        QCOMPARE(outcomeOf(state->logoutOnline(true)), u"done"_s);
        QCOMPARE(openUsers(*state), QStringList{u"cy"_s});
        QCOMPARE(currentUser(*state), u"cy"_s);
        QVERIFY(!computer.secret(u"tokens."_s + bobKey));
        QVERIFY(!computer.secret(u"dbkey.online."_s + bobKey));
        QVERIFY(!QDir(QDir(computer.dir.path()).filePath(u"online/"_s + bobKey)).exists());
        QCOMPARE(storedUsers(computer.onDisk()), (QStringList{u"ann"_s, u"cy"_s}));

        // With no session left to fall back on, the state goes to welcome and clears both lastMode
        // and the active account. The accounts still listed are therefore not opened by the next
        // start.
        QCOMPARE(outcomeOf(state->logoutOnline()), u"done"_s);
        QCOMPARE(state->phase(), AppPhase::welcome);
        QVERIFY(!state->repo());
        QVERIFY(state->sessions().isEmpty());
        QVERIFY(!computer.onDisk().lastMode);
        QVERIFY(!computer.onDisk().activeOnlineAccount);

        // Nothing signed in is resumed at the next start.
        state.reset();
        state = computer.start();
        QCOMPARE(state->phase(), AppPhase::welcome);
    }

    void callServiceSeesOnlyOpenSessions()
    {
        TestServer server;
        OnlineComputer computer;
        RecordingCalls calls;
        // Uses make and init instead of start, so that the call service is set before any session
        // can open. The service is declared before the state because it is still called while the
        // state is being destroyed.
        auto state = computer.make();
        state->setCallService(&calls);
        QCoro::waitFor(state->init());
        signInAll(*state, server, {u"ann"_s, u"bob"_s, u"cy"_s});
        QCOMPARE(calls.open, (QStringList{u"ann"_s, u"bob"_s, u"cy"_s}));

        // cy signed in last and is therefore the current account, so it is the one detached.
        QCOMPARE(outcomeOf(state->logoutOnline()), u"done"_s);
        QCOMPARE(calls.open, (QStringList{u"ann"_s, u"bob"_s}));
        // Sessions still open when the state goes are detached too.
        state.reset();
        QVERIFY(calls.open.isEmpty());
    }

    // The target word selects how the second server is prepared in the test body, and the outcome
    // is the text expected from the move. Every row but the first has to leave the account as it
    // was.
    void serverMove_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("same account elsewhere") << u"clone"_s << u"done"_s;
        // The word "empty" has no branch in the body: the second server simply has no accounts, so
        // it does not recognise the tokens it is offered.
        QTest::newRow("tokens refused") << u"empty"_s << u"RepositoryException(error_move_not_found)"_s;
        QTest::newRow("another user answers") << u"other"_s << u"RepositoryException(error_move_other_account)"_s;
        QTest::newRow("server error") << u"failing"_s << u"RepositoryException(error_server)"_s;
        QTest::newRow("plain http") << u"http"_s << u"FormatException: https_required"_s;
        QTest::newRow("no tokens") << u"no tokens"_s << u"RepositoryException(error_session)"_s;
    }
    void serverMove()
    {
        QFETCH(QString, target);
        QFETCH(QString, outcome);
        TestServer server;
        TestServer elsewhere;
        OnlineComputer computer;
        server.createAccount(u"ann"_s);
        auto state = computer.start();
        QCOMPARE(signIn(*state, server, u"ann"_s), u"done"_s);
        // A copy of the account before the move, used both to prove that a failed move changed
        // nothing and to build the entry expected after a successful one.
        const OnlineAccount before = current(*state)->account();
        const QString key = before.key();
        const Tokens tokens =
            Tokens::fromJson(json::parse(computer.secret(u"tokens."_s + key).value_or(u"{}"_s).toUtf8()));
        // Rebuilds the signed-in device with the same ids and the tokens found in the keyring, so
        // that a clone on the second server accepts the pair the client already holds.
        TestAccount ann{before.userId(), u"ann"_s, u"secret"_s, before.deviceId(), int(before.deviceNumber()),
                        tokens.access, tokens.refresh};
        if (target == u"clone") {
            elsewhere.cloneAccount(ann);
        } else if (target == u"other") {
            const TestAccount zed = elsewhere.createAccount(u"zed"_s);
            // The second server accepts ann's tokens but ties them to zed's device, so the request
            // succeeds and names a different user.
            elsewhere.state().adoptTokens(zed.deviceId, tokens.access, tokens.refresh);
        } else if (target == u"failing") {
            // The request for the user's own profile is answered with status 500, which must be
            // reported as a server error and not as a missing account.
            elsewhere.failRequests("GET", u"/api/v1/me"_s, ServerFault::Status, 1, 500);
        } else if (target == u"no tokens") {
            // The session is still open, but its keyring entry is gone, and the expected outcome
            // is a session error.
            QCoro::waitFor(computer.secrets->remove(u"tokens."_s + key));
        }
        const QString address = target == u"http" ? u"http://127.0.0.1:%1"_s.arg(elsewhere.port()) : elsewhere.baseUrl();
        const Settings settingsBefore = computer.onDisk();

        // The trailing slash checks that the address is normalised: on success the account and the
        // settings must equal baseUrl() exactly.
        QCOMPARE(outcomeOf(state->moveServer(address + u"/"_s)), outcome);
        QCOMPARE(state->phase(), AppPhase::home);
        OnlineRepository *session = current(*state);
        QVERIFY(session);
        QCOMPARE(session->account().key(), key);
        if (outcome != u"done") {
            // Still the old address, and nothing stored.
            QCOMPARE(session->account(), before);
            // Comparing the whole settings as JSON catches a change in any stored field, not only
            // in the account list.
            QVERIFY(computer.onDisk().toJson() == settingsBefore.toJson());
            return;
        }
        QCOMPARE(session->account().server(), elsewhere.baseUrl());
        // The moved account carries its old key as a stored value, so the folder and keyring
        // entries named after that key still belong to it.
        QCOMPARE(session->account().storedKey().value_or(QString()), key);
        QCOMPARE(state->sessions(), QList<OnlineRepository *>{session});
        const Settings onDisk = computer.onDisk();
        QCOMPARE(onDisk.onlineAccounts, QList<OnlineAccount>{before.movedTo(elsewhere.baseUrl())});
        QCOMPARE(onDisk.lastServer, elsewhere.baseUrl());
        // The connection has to move as well: one socket for this device opens on the new server
        // and the one on the old server closes.
        QTRY_VERIFY_WITH_TIMEOUT(elsewhere.openWebSockets(before.userId(), before.deviceId()) == 1, 10000);
        QTRY_COMPARE(server.openWebSockets(before.userId(), before.deviceId()), 0);

        // The same folder and key over the new address at the next start.
        state.reset();
        state = computer.start();
        QCOMPARE(current(*state)->account().server(), elsewhere.baseUrl());
        QCOMPARE(current(*state)->account().key(), key);
    }

    // Both clients hold the same refresh token during a move: the old session meeting a refusal
    // then must not take the stored pair with it.
    void moveOutlivesTheOldSessionsRefusal()
    {
        TestServer server;
        TestServer elsewhere;
        OnlineComputer computer;
        auto state = computer.start();
        signInAll(*state, server, {u"ann"_s});
        OnlineRepository *old = current(*state);
        const OnlineAccount account = old->account();
        const QString key = account.key();
        const Tokens tokens =
            Tokens::fromJson(json::parse(computer.secret(u"tokens."_s + key).value_or(u"{}"_s).toUtf8()));
        elsewhere.cloneAccount(TestAccount{account.userId(), u"ann"_s, u"secret"_s, account.deviceId(),
                                           int(account.deviceNumber()), tokens.access, tokens.refresh});
        // The revocation below is pushed by the old server, so the old session has to be connected
        // to receive it.
        QTRY_VERIFY_WITH_TIMEOUT(old->connected(), 10000);
        QStringList seen;
        QObject listener;
        // Events are recorded as text, so the test can tell when the old session has actually
        // handled the revocation.
        subscribe(old->events(), &EventStream::event, &listener, [&](const RepoEvent &e) { seen << describe(e); });

        // Holding back the write of the token entry stops the move halfway: the new tokens are on
        // their way to the keyring, but the old session is still the registered one.
        computer.secrets->heldWrites << u"tokens."_s + key;
        QCoro::Task<void> move = state->moveServer(elsewhere.baseUrl());
        // The revocation must fall inside the move, so the test waits until the held write has
        // begun before pushing it.
        QTRY_VERIFY_WITH_TIMEOUT(computer.secrets->writesStarted.contains(u"tokens."_s + key), 10000);
        server.pushEvent(account.userId(), u"device.revoked"_s, Json{{"device_id", account.deviceId().toStdString()}});
        QTRY_VERIFY_WITH_TIMEOUT(seen.contains(u"SessionRevoked"_s), 10000);
        spinEventLoop();
        // A refusal would normally close the session and remove its tokens. While the move is in
        // progress the old session has to stay registered.
        QCOMPARE(state->session(key), old);
        // Lets the held write finish, and with it the move. The checks below then find the token
        // entry in place and the new session connected with it.
        computer.secrets->release->setValue();

        QCOMPARE(outcomeOf(std::move(move)), u"done"_s);
        QCOMPARE(current(*state)->account().server(), elsewhere.baseUrl());
        QVERIFY(computer.secret(u"tokens."_s + key));
        QTRY_VERIFY_WITH_TIMEOUT(current(*state)->connected(), 10000);
        QCOMPARE(state->phase(), AppPhase::home);
    }

    void revokedSessionClosesItself_data()
    {
        QTest::addColumn<QString>("revoked");
        QTest::addColumn<AppPhase>("phase");
        QTest::addColumn<QString>("currentAfter");
        QTest::addColumn<QStringList>("openAfter");
        // When the current session is revoked, the earliest opened of the remaining ones takes
        // over, here ann and not bob.
        QTest::newRow("current, others open") << u"cy"_s << AppPhase::home << u"ann"_s << QStringList{u"ann"_s, u"bob"_s};
        QTest::newRow("in the background") << u"ann"_s << AppPhase::home << u"cy"_s << QStringList{u"bob"_s, u"cy"_s};
        // With nothing left open the login screen is shown, whereas logging out of the last
        // account by choice leads to welcome.
        QTest::newRow("the only one") << u"ann"_s << AppPhase::onlineLogin << QString() << QStringList{};
    }
    void revokedSessionClosesItself()
    {
        QFETCH(QString, revoked);
        QFETCH(AppPhase, phase);
        QFETCH(QString, currentAfter);
        QFETCH(QStringList, openAfter);
        TestServer server;
        OnlineComputer computer;
        // An empty openAfter marks the row with a single account; the other rows sign in all
        // three.
        const QStringList names = openAfter.isEmpty() ? QStringList{u"ann"_s} : QStringList{u"ann"_s, u"bob"_s, u"cy"_s};
        auto state = computer.start();
        signInAll(*state, server, names);
        // Sessions are in sign-in order, so the position of a name in names is also its position
        // in sessions().
        OnlineRepository *target = state->sessions()[names.indexOf(revoked)];
        const OnlineAccount account = target->account();
        QTRY_VERIFY_WITH_TIMEOUT(target->connected(), 10000);

        server.state().revokeDevice(account.deviceId());
        // The session is looked up by key from here on, because the target pointer is no longer
        // valid once the session has closed itself.
        QTRY_VERIFY_WITH_TIMEOUT(!state->session(account.key()), 10000);
        QTRY_COMPARE(state->phase(), phase);
        QCOMPARE(currentUser(*state), currentAfter);
        QCOMPARE(openUsers(*state), openAfter);
        QVERIFY(!computer.secret(u"tokens."_s + account.key()));
        // The account stays listed; signing in again brings it back.
        const Settings onDisk = computer.onDisk();
        QVERIFY(storedUsers(onDisk).contains(revoked));
        // lastMode survives only while another session is open. After the last one is revoked, the
        // next start must not resume online mode.
        QCOMPARE(onDisk.lastMode.has_value(), phase == AppPhase::home);
    }

    void settingsAndActivityReachEverySession()
    {
        TestServer server;
        OnlineComputer computer;
        auto state = computer.start();
        signInAll(*state, server, {u"ann"_s, u"bob"_s});

        // One settings change has to reach both open sessions, the background one as well as the
        // current one.
        QCoro::waitFor(state->updateSettings([](Settings &s) {
            s.sendReadReceipts = false;
            s.sendTyping = false;
        }));
        for (OnlineRepository *session : state->sessions()) {
            QCOMPARE(session->readReceipts, false);
            QCOMPARE(session->typingEnabled, false);
            QCOMPARE(session->active(), true);
        }
        state->setWindowFocused(false);
        for (OnlineRepository *session : state->sessions())
            QCOMPARE(session->active(), false);
        // Focus is restored first, so that the hidden notice alone accounts for the sessions being
        // inactive.
        state->setWindowFocused(true);
        state->didChangeAppLifecycleState(AppLifecycle::hidden);
        for (OnlineRepository *session : state->sessions())
            QCOMPARE(session->active(), false);

        // A session opened afterwards starts with the same settings and activity.
        state.reset();
        state = computer.start();
        // Reported right after the start, when the background account may still be opening. A
        // session that opens later has to take over the present activity and not a default.
        state->didChangeAppLifecycleState(AppLifecycle::hidden);
        QTRY_COMPARE(state->sessions().size(), 2);
        for (OnlineRepository *session : state->sessions()) {
            QCOMPARE(session->readReceipts, false);
            QCOMPARE(session->typingEnabled, false);
            QCOMPARE(session->active(), false);
        }
    }

    // What start-up shows in online mode, by what the last run left.
    void startUp_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("active");
        QTest::addColumn<QString>("revoked");
        QTest::addColumn<QString>("withoutTokens");
        QTest::addColumn<AppPhase>("phase");
        QTest::addColumn<QString>("currentAfter");
        QTest::addColumn<QStringList>("openAfter");
        const QStringList all{u"ann"_s, u"bob"_s, u"cy"_s};
        // The active account, bob, opens first and the others follow in the background. The order
        // of those others is not compared.
        QTest::newRow("valid tokens") << u"ann bob cy"_s << u"bob"_s << QString() << QString() << AppPhase::home
                                      << u"bob"_s << QStringList{u"bob"_s, u"ann"_s, u"cy"_s};
        QTest::newRow("revoked tokens") << u"ann"_s << u"ann"_s << u"ann"_s << QString() << AppPhase::onlineLogin
                                        << QString() << QStringList{};
        QTest::newRow("revoked in the background") << u"ann bob"_s << u"ann"_s << u"bob"_s << QString()
                                                   << AppPhase::home << u"ann"_s << QStringList{u"ann"_s};
        // bob still has valid tokens, yet nothing opens: when the active account cannot be
        // resumed, start-up ends at welcome and does not fall back on another account.
        QTest::newRow("active without tokens") << u"ann bob"_s << u"ann"_s << QString() << u"ann"_s
                                               << AppPhase::welcome << QString() << QStringList{};
        // A background account without tokens is passed over and leaves the active one
        // undisturbed.
        QTest::newRow("other without tokens") << u"ann bob"_s << u"ann"_s << QString() << u"bob"_s << AppPhase::home
                                              << u"ann"_s << QStringList{u"ann"_s};
    }
    void startUp()
    {
        QFETCH(QString, stored);
        QFETCH(QString, active);
        QFETCH(QString, revoked);
        QFETCH(QString, withoutTokens);
        QFETCH(AppPhase, phase);
        QFETCH(QString, currentAfter);
        QFETCH(QStringList, openAfter);
        TestServer server;
        OnlineComputer computer;
        const QStringList names = stored.split(u' ');
        QList<TestAccount> devices;
        for (const QString &name : names)
            devices << server.createAccount(name);
        // Plants the accounts as though a previous run had signed them in. The last argument is
        // the index of the active one, for example 1 for bob in "ann bob cy".
        const QList<OnlineAccount> accounts = computer.remember(server, devices, names.indexOf(active));
        if (!withoutTokens.isEmpty())
            QCoro::waitFor(computer.secrets->remove(u"tokens."_s + accounts[names.indexOf(withoutTokens)].key()));
        // Revoked only on the server: the computer still holds the tokens, so the refusal shows up
        // after the session has opened and made contact.
        if (!revoked.isEmpty())
            server.state().revokeDevice(devices[names.indexOf(revoked)].deviceId);

        auto state = computer.start();
        // The active account is current at once, even when the server will refuse it.
        QCOMPARE(currentUser(*state), withoutTokens == active ? QString() : active);
        if (!revoked.isEmpty()) {
            const QString key = accounts[names.indexOf(revoked)].key();
            // The disappearing token entry shows that the refusal has been processed. Without this
            // wait the checks below could run before the server had answered.
            QTRY_VERIFY_WITH_TIMEOUT(!computer.secret(u"tokens."_s + key), 10000);
            // Still listed: signing in again brings it back.
            QCOMPARE(computer.onDisk().onlineAccounts, accounts);
        }
        // Background sessions may finish opening in any order, so both lists are sorted before
        // they are compared.
        QTRY_COMPARE_WITH_TIMEOUT(sorted(openUsers(*state)), sorted(openAfter), 10000);
        QTRY_COMPARE(state->phase(), phase);
        QCOMPARE(currentUser(*state), currentAfter);
        // The others stay in the background.
        if (!openAfter.isEmpty())
            QCOMPARE(state->sessions().first(), current(*state));
    }

    void backgroundOpenAfterLeavingOnlineModeIsClosed()
    {
        TestServer server;
        OnlineComputer computer;
        const QList<OnlineAccount> accounts = computer.remember(
            server, {server.createAccount(u"ann"_s), server.createAccount(u"bob"_s), server.createAccount(u"cy"_s)}, 0);
        // Leaves out index 0, the active account, so that ann opens normally while the token reads
        // for bob and cy stay pending.
        for (const OnlineAccount &account : accounts.mid(1))
            computer.secrets->held << u"tokens."_s + account.key();
        auto state = computer.start();
        QCOMPARE(currentUser(*state), u"ann"_s);
        // Local mode is chosen while the others are still being read from the keyring.
        QCoro::waitFor(state->enterLocal());
        QCOMPARE(state->phase(), AppPhase::localProfiles);
        // The pending reads complete only now, after online mode has been left, so the background
        // opening resumes in a state that no longer wants it.
        computer.secrets->release->setValue();
        spinEventLoop();
        // Reading the database key would be a later step of opening an account. That no such read
        // has started shows the opening stopped once the tokens had arrived.
        for (const OnlineAccount &account : accounts.mid(1))
            QVERIFY(!computer.secrets->readsStarted.contains(u"dbkey.online."_s + account.key()));
        QVERIFY(state->sessions().isEmpty());
        QVERIFY(state->local());
        QCOMPARE(state->phase(), AppPhase::localProfiles);
        QCOMPARE(server.openWebSockets(accounts[1].userId()) + server.openWebSockets(accounts[2].userId()), 0);
    }

    void notificationTap_data()
    {
        // Holds a user name that the body turns into an account key, or a text that is passed on
        // as it stands.
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("currentAfter");
        QTest::addColumn<QString>("chatToOpen");
        QTest::newRow("open in the background") << u"bob"_s << u"bob"_s << u"chat-1"_s;
        QTest::newRow("still opening") << u"cy"_s << u"cy"_s << u"chat-1"_s;
        QTest::newRow("already current") << u"ann"_s << u"ann"_s << u"chat-1"_s;
        // This text matches no account, so the tap must complete without an error, leave ann
        // current and set no chat to open.
        QTest::newRow("unknown account") << u"0123456789abcdef"_s << u"ann"_s << QString();
        QTest::newRow("local-mode toast") << QString() << u"ann"_s << QString();
    }
    void notificationTap()
    {
        QFETCH(QString, toast);
        QFETCH(QString, currentAfter);
        QFETCH(QString, chatToOpen);
        TestServer server;
        OnlineComputer computer;
        const QList<OnlineAccount> accounts = computer.remember(
            server, {server.createAccount(u"ann"_s), server.createAccount(u"bob"_s), server.createAccount(u"cy"_s)}, 0);
        // The program was started by the tap: cy's background open waits on the keyring.
        computer.secrets->held << u"tokens."_s + accounts[2].key();
        auto state = computer.start();
        // In this row the tap must meet a session that is already open, so the test waits for
        // bob's background opening first.
        if (toast == u"bob")
            QTRY_VERIFY(state->session(accounts[1].key()));
        // Names of known accounts are replaced by their keys. The unknown key and the empty string
        // match no account and go through unchanged.
        QString key = toast;
        for (const OnlineAccount &account : accounts) {
            if (account.username() == toast)
                key = account.key();
        }
        QVERIFY(!state->session(accounts[2].key()));
        // The tap starts before the keyring is released, so in the row for cy it has to wait for
        // the opening already under way instead of finding a session.
        QCoro::Task<void> tap = state->openFromNotification(key, u"chat-1"_s);
        computer.secrets->release->setValue();
        QCOMPARE(outcomeOf(std::move(tap)), u"done"_s);
        QCOMPARE(currentUser(*state), currentAfter);
        QCOMPARE(state->chatToOpen(), chatToOpen);
        QCOMPARE(state->phase(), AppPhase::home);
        QTRY_COMPARE(state->sessions().size(), 3);
        // A single entry shows that the tap joined the pending opening. Opening cy separately
        // would have left two sessions for one account.
        QCOMPARE(openUsers(*state).count(currentAfter), 1);
        // Checked again after all three are open, because cy finishing late in the background must
        // not take the current place from ann or bob.
        QCOMPARE(currentUser(*state), currentAfter);
        // The account reached by the tap is also written as the active one, so the next start
        // opens on it.
        QCOMPARE(computer.onDisk().activeOnlineAccount, current(*state)->account().key());
    }
};

VARNEL_TEST(TestAppStateOnline)
#include "test_app_state_online.moc"
