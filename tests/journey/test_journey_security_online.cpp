// SPDX-License-Identifier: GPL-3.0-or-later
#include "journey/home_steps.h"
#include "journey/journey_harness.h"
#include "journey/test_journey_security_steps.h"
#include "server/server_state.h"
#include "server/test_server.h"
#include "test_registry.h"
#include "ui/test_settings_signed_in.h"

#include "core/json.h"
#include "core/text.h"
#include "i18n.h"
#include "repo/online/online_repository.h"
#include "repo/online/tokens.h"
#include "security/keychain_store.h"

#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The chain stops at the first step that fails, and its order is that of the screens. True means
// only that the form was sent: the caller still has to wait for what follows, the home screen or
// the cloud password field.
bool signInFromWelcome(Journey &journey, const QString &username, const QString &password)
{
    return journey.waitForShown(u"welcomeScreen"_s) && journey.click(u"modeOnline"_s)
        && journey.waitForShown(u"loginScreen"_s) && journey.typeInto(u"serverField"_s, journey.server().baseUrl())
        && journey.typeInto(u"usernameField"_s, username) && journey.typeInto(u"passwordField"_s, password)
        && journey.click(u"loginSubmit"_s);
}

// The key is translated at the call, so the expected text follows the language the window is
// using.
bool showsNotice(Journey &journey, const QString &key)
{
    return journey.waitForText(u"snackText"_s, I18n::instance().t(key));
}

// Null when there is no repository or it is not an online one. Ask again after each step that may
// replace the session, as moving to another server does, rather than keep the pointer.
OnlineRepository *session(Journey &journey)
{
    return qobject_cast<OnlineRepository *>(journey.state().repo());
}

bool confirm(Journey &journey)
{
    return journey.waitForShown(u"confirmOk"_s) && journey.click(u"confirmOk"_s);
}

} // namespace

// An account on the test server looked after from the settings: its devices, its cloud
// password, its server, and leaving it.
class TestJourneySecurityOnline : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init() before each test method, so a skip here covers all three.
    void init() { JOURNEY_SKIP_WITHOUT_KEYRING(); }

    // Alice signs her laptop out from the devices page of the window; the laptop's client notices.
    void revokedDeviceReturnsToLogin()
    {
        Journey journey({.withServer = true});
        TestServer &server = journey.server();
        // The account returned carries the device id of the laptop. The window signs in later with
        // the same name and password and sees the laptop among the other devices.
        const TestAccount laptop = server.createAccount(u"alice"_s, u"pw-alice"_s, u"Alice"_s);
        SignedInComputer laptopComputer;
        std::unique_ptr<AppState> onLaptop = laptopComputer.startWith(server, {laptop}, 0);
        // The laptop has to be online first. Otherwise its login phase further down could come
        // from a client that never got in, not from the revocation.
        QTRY_VERIFY(onLaptop->repo() && onLaptop->repo()->connection() == ConnectionStatus::online);

        QVERIFY(journey.start());
        JOURNEY_VERIFY(journey, signInFromWelcome(journey, u"alice"_s, u"pw-alice"_s));
        JOURNEY_VERIFY(journey, home_steps::showsUser(journey, u"Alice"_s));
        JOURNEY_VERIFY(journey, home_steps::openSettingsPage(journey, u"settingsRow_devices"_s, u"devicesPage"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"devicesOther/revokeDevice"_s));
        QVERIFY(journey.click(u"devicesOther/revokeDevice"_s));
        JOURNEY_VERIFY(journey, confirm(journey));

        // Nothing here tells the laptop's client about the revocation; it has to find out by
        // itself, so the wait is longer than the five seconds QTRY_COMPARE gives.
        QTRY_COMPARE_WITH_TIMEOUT(onLaptop->phase(), AppPhase::onlineLogin, 15000);
        QVERIFY(!onLaptop->repo());
        // The server keeps the device's entry and marks it, so at() still finds it.
        QVERIFY(server.state().devices.at(laptop.deviceId).revoked);
        // The list comes again without the laptop, and this window stays signed in.
        JOURNEY_VERIFY(journey, journey.waitUntilGone(u"devicesOther"_s));
        QCOMPARE(journey.state().phase(), AppPhase::home);
    }

    // A cloud password set on the privacy page is asked for at the next sign-in, after signing out.
    void cloudPasswordAskedAtNextSignIn()
    {
        Journey journey({.withServer = true});
        journey.server().createAccount(u"ann"_s, u"pw-ann"_s, u"Ann Lee"_s);
        QVERIFY(journey.start());
        JOURNEY_VERIFY(journey, signInFromWelcome(journey, u"ann"_s, u"pw-ann"_s));
        JOURNEY_VERIFY(journey, home_steps::showsUser(journey, u"Ann Lee"_s));

        JOURNEY_VERIFY(journey, home_steps::openSettingsPage(journey, u"settingsRow_privacy_security"_s,
                                                                 u"privacyPage"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"privacyRow_cloud_password"_s));
        QVERIFY(journey.click(u"privacyRow_cloud_password"_s));
        // Three prompts follow one another in the same dialog: the password, its repeat and a
        // hint. The first two texts must be equal, and each call waits for its own title.
        JOURNEY_VERIFY(journey, security_steps::answerPrompt(journey, u"cloud_password_new"_s, u"second-key"_s));
        JOURNEY_VERIFY(journey, security_steps::answerPrompt(journey, u"cloud_password_repeat"_s, u"second-key"_s));
        JOURNEY_VERIFY(journey, security_steps::answerPrompt(journey, u"cloud_password_hint"_s, u"the second"_s));
        JOURNEY_VERIFY(journey, showsNotice(journey, u"cloud_password_enabled"_s));
        QVERIFY(session(journey)->cloudPasswordSet());

        // One Esc on the privacy page closes the whole settings dialog. Both the hub and its frame
        // must be gone before leave() works on the home screen behind them.
        journey.press(Qt::Key_Escape);
        JOURNEY_VERIFY(journey, journey.waitUntilGone(u"settingsHub"_s));
        JOURNEY_VERIFY(journey, journey.waitUntilGone(u"adaptiveDialog"_s));
        JOURNEY_VERIFY(journey, home_steps::leave(journey));
        // The next sign-in must start with no session left, or the home screen could belong to the
        // old one.
        QVERIFY(journey.waitFor([&] { return journey.state().sessions().isEmpty(); }));
        JOURNEY_VERIFY(journey, signInFromWelcome(journey, u"ann"_s, u"pw-ann"_s));
        // The account's password alone no longer signs in: the form asks for the cloud password as
        // well, and the same submit button is clicked a second time.
        JOURNEY_VERIFY(journey, journey.waitForShown(u"cloudPasswordField"_s));
        QVERIFY(journey.typeInto(u"cloudPasswordField"_s, u"second-key"_s));
        QVERIFY(journey.click(u"loginSubmit"_s));
        JOURNEY_VERIFY(journey, home_steps::showsUser(journey, u"Ann Lee"_s));
    }

    // The account moved to a second server that holds its clone, then signed out with its data
    // deleted.
    void moveServerThenWipe()
    {
        // The fresh UUID gives this run a keychain name of its own, so entries of other runs
        // cannot be mistaken for its tokens. The test keeps a share of the store to read what the
        // program wrote.
        const auto keyring = std::make_shared<KeychainStore>(u"varnel-journey-"_s + text::newUuid());
        Journey journey({.withServer = true, .store = keyring});
        TestServer elsewhere;
        journey.server().createAccount(u"ann"_s, u"pw-ann"_s, u"Ann Lee"_s);
        QVERIFY(journey.start());
        JOURNEY_VERIFY(journey, signInFromWelcome(journey, u"ann"_s, u"pw-ann"_s));
        JOURNEY_VERIFY(journey, home_steps::showsUser(journey, u"Ann Lee"_s));

        // The second server learns this device and its tokens, as a server's migration would.
        const OnlineAccount account = session(journey)->account();
        const std::optional<QString> stored = QCoro::waitFor(keyring->read(u"tokens."_s + account.key()));
        // Must come before the optional is dereferenced below.
        QVERIFY(stored);
        const Tokens tokens = Tokens::fromJson(json::parse(stored->toUtf8()));
        // The clone has the same user, device id, device number and token pair, so the client can
        // go on at the new address without signing in again.
        elsewhere.cloneAccount(TestAccount{account.userId(), u"ann"_s, u"pw-ann"_s, account.deviceId(),
                                           int(account.deviceNumber()), tokens.access, tokens.refresh});

        JOURNEY_VERIFY(journey, home_steps::openSettingsPage(journey, u"settingsRow_advanced"_s, u"advancedPage"_s));
        QVERIFY(journey.click(u"advancedRow_move_server"_s));
        JOURNEY_VERIFY(journey, security_steps::answerPrompt(journey, u"move_server"_s, elsewhere.baseUrl()));
        JOURNEY_VERIFY(journey, showsNotice(journey, u"move_server_done"_s));
        JOURNEY_VERIFY(journey, journey.waitFor([&] {
            // The session is looked up on each try and may be null while it is being replaced,
            // hence the check before account().
            return session(journey) && session(journey)->account().server() == elsewhere.baseUrl();
        }));
        JOURNEY_VERIFY(journey, journey.waitUntilGone(u"settingsHub"_s));
        JOURNEY_VERIFY(journey, home_steps::showsUser(journey, u"Ann Lee"_s));
        // The new address in the account does not yet show a live connection. Exactly one web
        // socket of this device on the second server does.
        QTRY_VERIFY_WITH_TIMEOUT(elsewhere.openWebSockets(account.userId(), account.deviceId()) == 1, 15000);

        const QString accountFolder = QDir(journey.dataDir()).filePath(u"online/"_s + account.key());
        // Checked before the wipe, so that the folder's absence afterwards proves a deletion and
        // not a wrong path.
        QVERIFY(QDir(accountFolder).exists());
        JOURNEY_VERIFY(journey, home_steps::openSettingsPage(journey, u"settingsRow_data_and_account"_s,
                                                                 u"dataPage"_s));
        QVERIFY(journey.click(u"dataRow_logout_wipe"_s));
        JOURNEY_VERIFY(journey, confirm(journey));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"welcomeScreen"_s));
        QVERIFY(journey.state().sessions().isEmpty());
        QVERIFY(!QDir(accountFolder).exists());
        // An empty optional means that no tokens are stored under the key. They were read from the
        // same entry above, so the wipe has removed them.
        QVERIFY(!QCoro::waitFor(keyring->read(u"tokens."_s + account.key())));
    }
};

VARNEL_TEST(TestJourneySecurityOnline)
#include "test_journey_security_online.moc"
