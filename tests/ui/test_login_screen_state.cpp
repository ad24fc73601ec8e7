// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_state_fixture.h"
#include "online_test_options.h"
#include "recording_ui_host.h"
#include "test_registry.h"

#include "config.h"
#include "core/errors.h"
#include "core/json.h"
#include "core/text.h"
#include "repo/online/online_account.h"
#include "repo/online/tokens.h"
#include "security/keychain_store.h"
#include "server/test_server.h"
#include "state/online_session_options.h"
#include "ui/bridge/ui_services.h"
#include "ui/screens/login_failure.h"
#include "ui/screens/login_screen_state.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// Drives the login screen's state object through sign-in, registration, the cloud password step,
// refusals and early destruction, mostly against a test server with a real keyring. A typical case
// builds a TestServer and an OnlineComputer, lets openLogin start an AppState with the recording
// host installed, and then constructs a LoginScreenState, which is handed no AppState. fill and
// submitAndWait run one attempt, after which the screen's fields and the AppState phase are
// compared. cleanup uninstalls the host between cases. The mapping from exceptions to message keys
// is checked separately, with no server or keyring.
Q_DECLARE_METATYPE(std::exception_ptr)

#define REQUIRE_KEYRING()                                                                   \
    if (qEnvironmentVariableIsEmpty("VARNEL_KEYRING_HOME"))                                \
        QSKIP("needs the private keyring of scripts/with-keyring");

namespace {

// A computer that talks to the test server, its secrets in the real keyring.
struct OnlineComputer : AppStateFixture
{
    // Fills the inherited fixture fields during construction, so they are in place before a case
    // calls start().
    OnlineComputer()
    {
        // A service of its own keeps the cases apart inside one keyring.
        keyring = std::make_shared<KeychainStore>(u"varnel-test-"_s + text::newUuid());
        online = std::make_shared<const OnlineSessionOptions>(
            OnlineSessionOptions{testApiOptions(), testRepositoryOptions()});
    }

    // What an earlier run left: these accounts signed in, their tokens kept, the first active.
    void remember(TestServer &server, const QList<TestAccount> &devices)
    {
        // Loads the stored settings and adds to them instead of writing fresh ones. A case calls
        // remember() before start(), so that the program finds the accounts when it comes up.
        Settings settings = Settings::load(dir.path());
        for (const TestAccount &device : devices) {
            const OnlineAccount account(server.baseUrl(), device.userId, device.username, device.deviceId,
                                        device.deviceNumber);
            const Tokens tokens{device.accessToken, device.refreshToken};
            // Each account's tokens lie under "tokens." plus its key. Waiting here means the
            // secrets are in the keyring before the settings that name the accounts are saved.
            QCoro::waitFor(keyring->write(u"tokens."_s + account.key(), QString::fromUtf8(json::dump(tokens.toJson()))));
            settings.onlineAccounts.append(account);
        }
        // first() needs a non-empty list, so at least one device must be passed. It is the first
        // device passed as long as the settings held no accounts before.
        settings.activeOnlineAccount = settings.onlineAccounts.first().key();
        settings.lastMode = u"online"_s;
        settings.save();
    }
};

// Leaves the display name, the registering switch and the cloud password as they are; cases that
// need those set them themselves.
void fill(LoginScreenState &login, const QString &server, const QString &username, const QString &password)
{
    login.setServer(server);
    login.setUsername(username);
    login.setPassword(password);
}

// Submits and waits for the attempt to end (an address refused ends it at once).
void submitAndWait(LoginScreenState &login)
{
    login.submit();
    // On a timeout the macro records the failure and returns from this helper, not from the case
    // that called it.
    QTRY_VERIFY_WITH_TIMEOUT(!login.busy(), 15000);
}

// Wraps the error without throwing it. The parameter's deduced type is the type a later catch
// sees, so the same helper serves the program's exceptions, a std::runtime_error and a bare int.
std::exception_ptr failureOf(auto error)
{
    return std::make_exception_ptr(std::move(error));
}

} // namespace

class TestLoginScreenState : public QObject
{
    Q_OBJECT

    RecordingUiHost _host;

    // Kept apart from openLogin for cases that start the program themselves, such as the one that
    // begins with remembered accounts.
    void install(AppState &state)
    {
        _host.installFor(state);
    }

    // A started program on its login screen, as the views reach it.
    std::unique_ptr<AppState> openLogin(AppStateFixture &computer)
    {
        // The host is installed before the phase changes to the login screen. Callers keep the
        // returned state in a local declared after the computer and before the LoginScreenState,
        // so destruction runs screen, state, computer.
        auto state = computer.start();
        install(*state);
        state->showOnlineLogin();
        return state;
    }

private Q_SLOTS:
    // Qt Test runs this after each case and each data row, failed ones included. The case's local
    // AppState is already destroyed by then.
    void cleanup() { RecordingUiHost::uninstall(); }

    void failuresMapToMessages_data()
    {
        // Qt Test accepts a column type only if the meta-type system knows it, which is why
        // std::exception_ptr is declared to it above.
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("cloudStep");
        QTest::addColumn<QString>("hint");
        // Gives the server errors one and the same status, 403, so the differing results below can
        // come only from the code and the details.
        const auto api = [](const QString &code, nlohmann::ordered_json details = nullptr) {
            return failureOf(ApiException(403, code, std::move(details)));
        };
        // The code of a RepositoryException is itself the message key and passes through
        // unchanged.
        QTest::newRow("repository code") << failureOf(RepositoryException(u"error_account_limit"_s))
                                         << u"error_account_limit"_s << false << QString();
        QTest::newRow("http address") << failureOf(FormatError(u"https_required"_s)) << u"error_https_required"_s
                                      << false << QString();
        QTest::newRow("empty address") << failureOf(FormatError(u"empty"_s)) << u"error_bad_url"_s << false << QString();
        QTest::newRow("bad address") << failureOf(FormatError(u"bad_url"_s)) << u"error_bad_url"_s << false << QString();
        // A FormatError can also come from parsing something other than the address, so an unknown
        // text must not blame the server field.
        QTest::newRow("other format error") << failureOf(FormatError(u"bad_time: created_at"_s)) << u"error_generic"_s
                                            << false << QString();
        QTest::newRow("network") << failureOf(NetworkException(u"SocketException"_s)) << u"error_offline"_s << false
                                 << QString();
        // Being asked for the cloud password is a step, not an error: the key stays empty while
        // cloudStep is true and the hint is handed on.
        QTest::newRow("cloud password asked") << api(u"cloud_password_required"_s, {{"hint", "sky"}}) << QString()
                                              << true << u"sky"_s;
        QTest::newRow("cloud password asked, no hint") << api(u"cloud_password_required"_s) << QString() << true
                                                       << QString();
        // A number where text is expected counts as no hint; the step must still open.
        QTest::newRow("cloud hint of the wrong kind") << api(u"cloud_password_required"_s, {{"hint", 5}}) << QString()
                                                      << true << QString();
        // The hint comes out exactly as it came in, markup included, so whatever displays it
        // receives raw text.
        QTest::newRow("cloud password wrong") << api(u"bad_cloud_password"_s, {{"hint", "<b>sky</b>"}})
                                              << u"error_bad_cloud_password"_s << true << u"<b>sky</b>"_s;
        QTest::newRow("bad credentials") << api(u"bad_credentials"_s) << u"error_bad_credentials"_s << false << QString();
        QTest::newRow("name taken") << api(u"username_taken"_s) << u"error_username_taken"_s << false << QString();
        QTest::newRow("name invalid") << api(u"invalid_username"_s) << u"error_invalid_username"_s << false << QString();
        QTest::newRow("weak password") << api(u"weak_password"_s) << u"error_weak_password"_s << false << QString();
        // Two server codes share one message: "locked" and "rate_limited" both end as
        // error_rate_limited.
        QTest::newRow("locked") << api(u"locked"_s) << u"error_rate_limited"_s << false << QString();
        QTest::newRow("rate limited") << api(u"rate_limited"_s) << u"error_rate_limited"_s << false << QString();
        QTest::newRow("other server code") << api(u"teapot"_s) << u"error_server"_s << false << QString();
        QTest::newRow("storage") << failureOf(StorageException(u"bad_key"_s)) << u"error_generic"_s << false << QString();
        QTest::newRow("plain exception") << failureOf(std::runtime_error("boom")) << u"error_generic"_s << false
                                         << QString();
        // An int is not derived from std::exception, so this row needs a catch-all behind the
        // typed handlers.
        QTest::newRow("not an exception") << failureOf(42) << u"error_generic"_s << false << QString();
    }
    void failuresMapToMessages()
    {
        QFETCH(std::exception_ptr, failure);
        QFETCH(QString, key);
        QFETCH(bool, cloudStep);
        QFETCH(QString, hint);
        const LoginFailure shown = LoginFailure::of(failure);
        QCOMPARE(shown.key, key);
        QCOMPARE(shown.cloudStep, cloudStep);
        QCOMPARE(shown.cloudHint, hint);
    }

    // The server field starts with the default server, and after a sign-in with that server.
    void signInOrRegister_data()
    {
        QTest::addColumn<bool>("registering");
        QTest::newRow("sign in") << false;
        QTest::newRow("register") << true;
    }
    void signInOrRegister()
    {
        // Stands first so that nothing touches a keyring when the private one is absent. QSKIP
        // returns from the function it is written in, which is why the check is a macro.
        REQUIRE_KEYRING();
        QFETCH(bool, registering);
        TestServer server;
        OnlineComputer computer;
        if (!registering)
            server.createAccount(u"ann"_s, u"secret"_s, u"Ann A."_s);
        auto state = openLogin(computer);

        LoginScreenState login;
        QCOMPARE(login.server(), defaultServerUrl());
        QCOMPARE(login.titleKey(), u"mode_online"_s);
        fill(login, server.baseUrl(), u"ann"_s, u"secret"_s);
        login.setRegistering(registering);
        // Also set when signing in, where it equals the name the account was created with, so the
        // displayName check below fits both rows.
        login.setDisplayName(u"Ann A."_s);
        submitAndWait(login);
        QCOMPARE(login.error(), QString());
        QCOMPARE(state->phase(), AppPhase::home);
        QVERIFY(state->repo());
        QCOMPARE(state->repo()->me().displayName, u"Ann A."_s);
        // Success empties the password but keeps the username.
        QCOMPARE(login.password(), QString());
        QCOMPARE(login.username(), u"ann"_s);

        // The next login screen offers the server signed in to.
        QVERIFY(state->addAccount());
        // Built while an account is already open, hence the different title. The server field must
        // hold the address used above and no longer the default.
        LoginScreenState next;
        QCOMPARE(next.server(), server.baseUrl());
        QCOMPARE(next.titleKey(), u"add_account"_s);
    }

    void failedAttemptShowsItsMessage_data()
    {
        QTest::addColumn<QString>("server"); // "test": the test server
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("registering");
        QTest::addColumn<QString>("error");
        // The rows down to "nobody listening" never address the test server; the later ones use
        // its marker "test".
        QTest::newRow("http address") << u"http://127.0.0.1:1"_s << u"ann"_s << u"secret"_s << false
                                      << u"error_https_required"_s;
        QTest::newRow("empty address") << QString() << u"ann"_s << u"secret"_s << false << u"error_bad_url"_s;
        QTest::newRow("blank address") << u"   "_s << u"ann"_s << u"secret"_s << false << u"error_bad_url"_s;
        QTest::newRow("address with a query") << u"https://example.org/?a=1"_s << u"ann"_s << u"secret"_s << false
                                              << u"error_bad_url"_s;
        // The address is well formed, so this attempt gets past the checks and fails on the
        // connection itself.
        QTest::newRow("nobody listening") << u"https://127.0.0.1:1"_s << u"ann"_s << u"secret"_s << false
                                          << u"error_offline"_s;
        QTest::newRow("wrong password") << u"test"_s << u"ann"_s << u"wrong"_s << false << u"error_bad_credentials"_s;
        // Gives the same key as a wrong password, so the message does not tell whether the name
        // exists.
        QTest::newRow("unknown user") << u"test"_s << u"nobody"_s << u"secret"_s << false << u"error_bad_credentials"_s;
        // The case creates "ann" before each row, so registering that name collides.
        QTest::newRow("name taken") << u"test"_s << u"ann"_s << u"secret"_s << true << u"error_username_taken"_s;
        QTest::newRow("name invalid") << u"test"_s << u"a b"_s << u"secret"_s << true << u"error_invalid_username"_s;
        QTest::newRow("empty password") << u"test"_s << u"newbie"_s << QString() << true << u"error_weak_password"_s;
    }
    void failedAttemptShowsItsMessage()
    {
        REQUIRE_KEYRING();
        QFETCH(QString, server);
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(bool, registering);
        QFETCH(QString, error);
        TestServer testServer;
        // No password is given, so the account gets the helper's default; other cases sign in to
        // such accounts with "secret".
        testServer.createAccount(u"ann"_s);
        OnlineComputer computer;
        auto state = openLogin(computer);

        LoginScreenState login;
        // The server's address is known only once it runs, so the table carries the marker "test"
        // and it is swapped here.
        fill(login, server == u"test" ? testServer.baseUrl() : server, username, password);
        login.setRegistering(registering);
        submitAndWait(login);
        QCOMPARE(login.error(), error);
        // The limit is among the parameters whatever the error, not just when the account limit is
        // the reason.
        QCOMPARE(login.errorParams().value(u"n"_s).toInt(), AppState::accountLimit);
        // The password is typed again; everything else stays.
        QCOMPARE(login.password(), QString());
        QCOMPARE(login.username(), username);
        QVERIFY(!login.cloudStep());
        QCOMPARE(state->phase(), AppPhase::onlineLogin);
        // The failure is reported on the screen alone, with no snack on top.
        QVERIFY(_host.snacks.isEmpty());
    }

    void cloudPasswordStep()
    {
        REQUIRE_KEYRING();
        TestServer server;
        const TestAccount ann = server.createAccount(u"ann"_s);
        server.setCloudPassword(ann, u"cloud"_s, u"sky"_s);
        OnlineComputer computer;
        auto state = openLogin(computer);

        LoginScreenState login;
        // Attached before the first attempt so that the count below covers the whole way into the
        // step.
        QSignalSpy title(&login, &LoginScreenState::titleKeyChanged);
        fill(login, server.baseUrl(), u"ann"_s, u"secret"_s);
        // Set before the step has opened, to show below that opening it empties the field and does
        // not carry old text into the step.
        login.setCloudPassword(u"typed before"_s);

        // Asked for: the step opens without a message, the password kept for the next attempt.
        submitAndWait(login);
        QVERIFY(login.cloudStep());
        QCOMPARE(login.error(), QString());
        QCOMPARE(login.cloudHint(), u"sky"_s);
        QCOMPARE(login.cloudPassword(), QString());
        // The next attempt sends name and password again together with the cloud password, so
        // clearing it here would make that attempt fail.
        QCOMPARE(login.password(), u"secret"_s);
        QCOMPARE(login.titleKey(), u"cloud_password"_s);
        // One change, from "mode_online" to "cloud_password"; the attempt itself must not make the
        // title flicker.
        QCOMPARE(title.size(), 1);

        // Wrong: the step stays with its message.
        login.setCloudPassword(u"cloudy"_s);
        submitAndWait(login);
        QVERIFY(login.cloudStep());
        QCOMPARE(login.error(), u"error_bad_cloud_password"_s);
        QCOMPARE(login.cloudPassword(), QString());
        QCOMPARE(login.password(), u"secret"_s);

        // Back: out of the step, password and message gone.
        login.back();
        QVERIFY(!login.cloudStep());
        QCOMPARE(login.password(), QString());
        QCOMPARE(login.error(), QString());
        QCOMPARE(login.titleKey(), u"mode_online"_s);
        QCOMPARE(state->phase(), AppPhase::onlineLogin);

        // Again, with the right one this time.
        login.setPassword(u"secret"_s);
        // Leaving the step also forgot the cloud password, so this attempt is asked for it again
        // before it can be given.
        submitAndWait(login);
        QVERIFY(login.cloudStep());
        login.setCloudPassword(u"cloud"_s);
        submitAndWait(login);
        QCOMPARE(login.error(), QString());
        // Success closes the step as well, so the screen is not left in it once the phase is home.
        QVERIFY(!login.cloudStep());
        QCOMPARE(state->phase(), AppPhase::home);
    }

    // A second Enter while the first attempt runs sends nothing.
    void enterWhileBusyStartsNothing()
    {
        REQUIRE_KEYRING();
        TestServer server;
        server.createAccount(u"ann"_s);
        OnlineComputer computer;
        auto state = openLogin(computer);

        LoginScreenState login;
        fill(login, server.baseUrl(), u"ann"_s, u"wrong"_s);
        // Counts the flips of busy: one attempt gives two signals, on and off. A second attempt
        // let through would add to them.
        QSignalSpy busy(&login, &LoginScreenState::busyChanged);
        login.submit();
        login.submit();
        login.submit();
        // Relies on submit() raising busy before it returns; otherwise this condition would hold
        // at once and the checks below would run too early.
        QTRY_VERIFY_WITH_TIMEOUT(!login.busy(), 15000);
        QCOMPARE(busy.size(), 2);
        // Counted at the server, so a duplicate request would show even if the screen hid it.
        QCOMPARE(server.requestsTo("POST", u"/api/v1/auth/login"_s).size(), 1);
        QCOMPARE(login.error(), u"error_bad_credentials"_s);
    }

    // Fifteen accounts open: adding one more is refused with the limit in the message.
    void sixteenthAccountIsRefused()
    {
        REQUIRE_KEYRING();
        TestServer server;
        OnlineComputer computer;
        QList<TestAccount> devices;
        // Creates user0 to user14, one for each place the limit allows. "extra" below exists on
        // the server but is not remembered, so it is the sixteenth.
        for (int i = 0; i < AppState::accountLimit; ++i)
            devices << server.createAccount(u"user%1"_s.arg(i));
        server.createAccount(u"extra"_s);
        // Has to happen before start(), since these accounts are meant to be opened from the
        // stored settings.
        computer.remember(server, devices);
        auto state = computer.start();
        install(*state);
        // The other accounts open in the background while the login screen adds one.
        QVERIFY(state->addAccount());
        // The limit can be tested only when all the remembered sessions are open; submitting
        // earlier might still find a free place.
        QTRY_COMPARE_WITH_TIMEOUT(state->sessions().size(), AppState::accountLimit, 20000);

        LoginScreenState login;
        QCOMPARE(login.titleKey(), u"add_account"_s);
        fill(login, server.baseUrl(), u"extra"_s, u"secret"_s);
        submitAndWait(login);
        QCOMPARE(login.error(), u"error_account_limit"_s);
        // The literal pins the limit's value, so changing AppState::accountLimit fails here on
        // purpose.
        QCOMPARE(login.errorParams().value(u"n"_s).toInt(), 15);
        QCOMPARE(login.password(), QString());
        // The refused account must leave no session behind.
        QCOMPARE(state->sessions().size(), AppState::accountLimit);
    }

    // Toggling between sign-in and registration keeps every field; back leaves the screen.
    void togglingKeepsFieldsAndBackLeaves()
    {
        // Nothing is submitted in this case, so the plain fixture does and neither server nor
        // keyring is needed.
        AppStateFixture fixture;
        auto state = openLogin(fixture);

        LoginScreenState login;
        // The spaces at both ends of the password show that it is kept as typed, not trimmed.
        fill(login, u"https://chat.example.org"_s, u"ann"_s, u" pass word "_s);
        login.setDisplayName(u"Ann"_s);
        // Covers the switch in both directions: into registration, back to sign-in and into
        // registration again.
        for (bool registering : {true, false, true}) {
            login.setRegistering(registering);
            QCOMPARE(login.registering(), registering);
            QCOMPARE(login.server(), u"https://chat.example.org"_s);
            QCOMPARE(login.username(), u"ann"_s);
            QCOMPARE(login.password(), u" pass word "_s);
            QCOMPARE(login.displayName(), u"Ann"_s);
        }
        login.back();
        // Waits because the phase may change some time after back() has returned.
        QTRY_COMPARE(state->phase(), AppPhase::welcome);
    }

    // A screen gone while its attempt runs is not touched when the answer comes.
    void screenGoneMidAttempt()
    {
        REQUIRE_KEYRING();
        TestServer server;
        server.createAccount(u"ann"_s);
        OnlineComputer computer;
        auto state = openLogin(computer);

        // Held by pointer so that the case can destroy the screen while the attempt is still
        // running.
        auto login = std::make_unique<LoginScreenState>();
        fill(*login, server.baseUrl(), u"ann"_s, u"secret"_s);
        login->submit();
        // Follows submit() with no event loop in between, so the answer cannot have been handled
        // yet.
        login.reset();
        // The sign-in still completes: the attempt does not depend on the screen that started it.
        QTRY_COMPARE_WITH_TIMEOUT(state->phase(), AppPhase::home, 15000);
    }
};

VARNEL_TEST(TestLoginScreenState)
#include "test_login_screen_state.moc"
