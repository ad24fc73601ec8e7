// SPDX-License-Identifier: GPL-3.0-or-later
#include "journey/home_steps.h"
#include "journey/journey_harness.h"
#include "server/test_server.h"
#include "test_registry.h"

#include "config.h"
#include "i18n.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Drives the login screen from the welcome screen to the home screen or to a refusal, with a test
// server that belongs to the Journey. Accounts are created on that server before the app starts,
// except where registration itself is tested. openLogin reaches the form and fillForm fills it;
// the test then submits and waits for the user's name or an error. Expected messages go through
// translated(), so they are compared by key and not by wording. The form's address has to be
// replaced by the test server's before submitting, since it opens with the default one.
QString translated(const QString &key)
{
    return I18n::instance().t(key);
}

// From the welcome screen to the login screen, as a first start does.
bool openLogin(Journey &journey)
{
    return journey.start() && journey.waitForShown(u"welcomeScreen"_s) && journey.click(u"modeOnline"_s)
        && journey.waitForShown(u"loginScreen"_s);
}

// typeInto has to replace what a field holds: the server field starts with the default address,
// yet a test later reads back only the typed one. The password comes last, so the Return that
// callers press next is pressed from the form's last field.
bool fillForm(Journey &journey, const QString &server, const QString &username, const QString &password)
{
    return journey.typeInto(u"serverField"_s, server) && journey.typeInto(u"usernameField"_s, username)
        && journey.typeInto(u"passwordField"_s, password);
}

} // namespace

// The login screen against the test server, typed into and submitted as a person does.
class TestJourneyLogin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { JOURNEY_SKIP_WITHOUT_KEYRING(); }

    void signInWithEnter()
    {
        Journey journey({.withServer = true});
        journey.server().createAccount(u"ann"_s, u"pw-ann"_s, u"Ann Lee"_s);
        JOURNEY_VERIFY(journey, openLogin(journey));
        // Checked before the form is filled, because fillForm overwrites the address.
        QCOMPARE(journey.text(u"serverField"_s), defaultServerUrl());
        QCOMPARE(journey.text(u"appBarTitle"_s), translated(u"mode_online"_s));
        QVERIFY(!journey.isShown(u"displayNameField"_s));

        QVERIFY(fillForm(journey, journey.server().baseUrl(), u"ann"_s, u"pw-ann"_s));
        journey.press(Qt::Key_Return);
        JOURNEY_VERIFY(journey, home_steps::showsUser(journey, u"Ann Lee"_s));
    }

    // The display name belongs to registration only; going between the tabs loses nothing typed.
    void registerAfterSwitchingTabs()
    {
        Journey journey({.withServer = true});
        JOURNEY_VERIFY(journey, openLogin(journey));
        const QString server = journey.server().baseUrl();
        // No account is created for "zoe" beforehand, so reaching home under her name at the end
        // proves the registration.
        QVERIFY(fillForm(journey, server, u"zoe"_s, u"pw-zoe"_s));

        QVERIFY(journey.click(u"registerTab"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"displayNameField"_s));
        QVERIFY(journey.typeInto(u"displayNameField"_s, u"Zoë Quinn"_s));
        QVERIFY(journey.click(u"loginTab"_s));
        // Waiting for the field to go makes sure the form really was on the login tab before it is
        // switched back; otherwise the values below might never have left the screen.
        JOURNEY_VERIFY(journey, journey.waitUntilGone(u"displayNameField"_s));
        QVERIFY(journey.click(u"registerTab"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"displayNameField"_s));
        QCOMPARE(journey.text(u"serverField"_s), server);
        QCOMPARE(journey.text(u"usernameField"_s), u"zoe"_s);
        QCOMPARE(journey.text(u"passwordField"_s), u"pw-zoe"_s);
        // The display name is the hardest to keep, as its field was hidden in between.
        QCOMPARE(journey.text(u"displayNameField"_s), u"Zoë Quinn"_s);

        QVERIFY(journey.click(u"loginSubmit"_s));
        JOURNEY_VERIFY(journey, home_steps::showsUser(journey, u"Zoë Quinn"_s));
    }

    // A refused attempt keeps the form, says why and empties the password field.
    void refusedSignIn_data()
    {
        QTest::addColumn<bool>("plainHttp");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        // This row has the right password and the other a valid address, so each has a single
        // reason to be refused.
        QTest::newRow("http address") << true << u"pw-ann"_s << u"error_https_required"_s;
        QTest::newRow("wrong password") << false << u"pw-bob"_s << u"error_bad_credentials"_s;
    }
    void refusedSignIn()
    {
        QFETCH(bool, plainHttp);
        QFETCH(QString, password);
        QFETCH(QString, message);

        Journey journey({.withServer = true});
        journey.server().createAccount(u"ann"_s, u"pw-ann"_s, u"Ann Lee"_s);
        JOURNEY_VERIFY(journey, openLogin(journey));
        QString server = journey.server().baseUrl();
        if (plainHttp)
            server.replace(u"https://"_s, u"http://"_s);
        QVERIFY(fillForm(journey, server, u"ann"_s, password));
        journey.press(Qt::Key_Return);

        // The message arrives only after the attempt has ended, so this wait must come before the
        // checks of what was kept and what was emptied.
        JOURNEY_VERIFY(journey, journey.waitForText(u"loginError"_s, translated(message)));
        JOURNEY_VERIFY(journey, journey.isShown(u"loginError"_s));
        QCOMPARE(journey.text(u"passwordField"_s), QString());
        QCOMPARE(journey.text(u"usernameField"_s), u"ann"_s);
        QVERIFY(journey.isShown(u"loginSubmit"_s));
        // A refusal must lead neither to the cloud password step nor to home.
        QVERIFY(!journey.isShown(u"cloudPasswordField"_s));
        QVERIFY(!journey.isShown(u"homeScreen"_s));
    }

    // The server asks for the cloud password: its own step, a wrong one keeps it, back leaves
    // it, the right one signs in.
    void cloudPasswordStep()
    {
        Journey journey({.withServer = true});
        const TestAccount ann = journey.server().createAccount(u"ann"_s, u"pw-ann"_s, u"Ann Lee"_s);
        // Set before the app starts, so the first sign-in with the right account password already
        // meets the extra step.
        journey.server().setCloudPassword(ann, u"sky-blue"_s, u"a colour"_s);
        JOURNEY_VERIFY(journey, openLogin(journey));
        // Used twice, on the fresh form and again after going back. It fills in the whole form
        // each time and ends only when the cloud password field has the focus.
        const auto reachCloudStep = [&] {
            if (!fillForm(journey, journey.server().baseUrl(), u"ann"_s, u"pw-ann"_s))
                return false;
            journey.press(Qt::Key_Return);
            return journey.waitForShown(u"cloudPasswordField"_s) && journey.waitForFocus(u"cloudPasswordField"_s);
        };

        JOURNEY_VERIFY(journey, reachCloudStep());
        QCOMPARE(journey.text(u"appBarTitle"_s), translated(u"cloud_password"_s));
        QVERIFY(!journey.isShown(u"loginError"_s));
        QVERIFY(!journey.isShown(u"serverField"_s));

        // type() goes to whatever has the focus and clicks nothing; it relies on the focus that
        // reachCloudStep waited for.
        journey.type(u"sky-red"_s);
        journey.press(Qt::Key_Return);
        JOURNEY_VERIFY(journey, journey.waitForText(u"loginError"_s, translated(u"error_bad_cloud_password"_s)));
        JOURNEY_VERIFY(journey, journey.isShown(u"cloudPasswordField"_s));
        // The next attempt sends the account password again: it stays.
        QCOMPARE(journey.text(u"passwordField"_s), u"pw-ann"_s);

        // Back leaves only the step: the form returns with its own title and without the error,
        // and the login screen stays open.
        QVERIFY(journey.click(u"appBarBack"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"serverField"_s));
        JOURNEY_VERIFY(journey, journey.waitUntilGone(u"cloudPasswordField"_s));
        QVERIFY(!journey.isShown(u"loginError"_s));
        QCOMPARE(journey.text(u"appBarTitle"_s), translated(u"mode_online"_s));
        QVERIFY(journey.isShown(u"loginScreen"_s));

        JOURNEY_VERIFY(journey, reachCloudStep());
        // The step opens anew, so the message about the earlier wrong password must not come back
        // with it.
        QVERIFY(!journey.isShown(u"loginError"_s));
        QVERIFY(journey.typeInto(u"cloudPasswordField"_s, u"sky-blue"_s));
        journey.press(Qt::Key_Return);
        JOURNEY_VERIFY(journey, home_steps::showsUser(journey, u"Ann Lee"_s));
    }

    // Tab walks the form from the server field down, through the display name only when
    // registering.
    void tabWalksTheForm_data()
    {
        QTest::addColumn<bool>("registering");
        // The first name is where the focus starts; each one after it is reached with one more
        // Tab.
        QTest::addColumn<QStringList>("order");
        QTest::newRow("sign in") << false << QStringList{u"serverField"_s, u"usernameField"_s, u"passwordField"_s};
        QTest::newRow("register") << true
                                  << QStringList{u"serverField"_s, u"usernameField"_s, u"displayNameField"_s,
                                                 u"passwordField"_s};
    }
    void tabWalksTheForm()
    {
        QFETCH(bool, registering);
        QFETCH(QStringList, order);

        Journey journey({.withServer = true});
        JOURNEY_VERIFY(journey, openLogin(journey));
        // Clicking the register tab may move the focus, so this case puts it in the server field
        // by hand. When signing in, the field must have the focus on its own as the screen opens.
        if (registering) {
            QVERIFY(journey.click(u"registerTab"_s));
            QVERIFY(journey.click(u"serverField"_s));
        }
        JOURNEY_VERIFY(journey, journey.waitForFocus(order.first()));
        // mid(1) skips the starting field, which leaves two Tabs for signing in and three for
        // registering. Waiting after each press keeps the next Tab from being sent before the
        // focus has moved.
        for (const QString &next : order.mid(1)) {
            journey.press(Qt::Key_Tab);
            JOURNEY_VERIFY(journey, journey.waitForFocus(next));
        }
    }
};

VARNEL_TEST(TestJourneyLogin)
#include "test_journey_login.moc"
