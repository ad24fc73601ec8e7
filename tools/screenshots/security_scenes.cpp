// SPDX-License-Identifier: GPL-3.0-or-later
#include "security_scenes.h"

#include "journey/home_steps.h"
#include "journey/journey_harness.h"
#include "server/server_state.h"
#include "server/test_server.h"

#include "i18n.h"
#include "repo/local_workspace.h"
#include "state/app_state.h"
#include "state/settings.h"

#include <QCoroTask>
#include <QQuickWindow>

using namespace Qt::StringLiterals;

namespace security_scenes {

namespace {

// Anna signs in through the login screen; the server knows a tablet of hers and, once she is
// in, her cloud password.
bool signInAnna(Journey &journey)
{
    // The account must exist before the form is submitted, and the tablet is added ahead of the
    // sign-in so the server already lists it when the app connects.
    TestServer &server = journey.server();
    const TestAccount anna = server.createAccount(u"anna"_s, u"pw-anna"_s, u"Анна Соколова"_s);
    server.addDevice(anna, u"Galaxy Tab"_s);
    if (!journey.waitForShown(u"welcomeScreen"_s) || !journey.click(u"modeOnline"_s)
        || !journey.waitForShown(u"loginScreen"_s) || !journey.typeInto(u"serverField"_s, server.baseUrl())
        || !journey.typeInto(u"usernameField"_s, u"anna"_s) || !journey.typeInto(u"passwordField"_s, u"pw-anna"_s))
        return false;
    // Return submits the form from the password field, so no button has to be found; the home
    // screen showing is the proof that the sign-in worked.
    journey.press(Qt::Key_Return);
    if (!journey.waitForShown(u"homeScreen"_s))
        return false;
    // addDevice is given only an account and a name, so the platform is written straight into the
    // server's state. The name picks the entry, which leaves the device Anna has just signed in
    // with as it is.
    for (auto &[id, device] : server.state().devices) {
        if (device.name == u"Galaxy Tab"_s)
            device.platform = u"android"_s;
    }
    // The steps above type only the account password, so the cloud password is set after the home
    // screen has shown.
    server.setCloudPassword(anna, u"cloud-pw"_s, u"the cat"_s);
    return true;
}

} // namespace

void seedLocal(Journey &, AppState &previous)
{
    // Each step is waited for before the next one starts, because local() is used only after
    // enterLocal() has finished.
    QCoro::waitFor(previous.enterLocal());
    const QList<UserProfile> people = previous.local()->seedDemo();
    // first() needs a non-empty list, so seedDemo() has to return at least one profile.
    QCoro::waitFor(previous.selectLocalProfile(people.first().id));
    QCoro::waitFor(previous.updateSettings([](Settings &settings) { settings.lastMode = u"local"_s; }));
}

bool localPrivacy(Journey &journey)
{
    // Set once the window shows, so the start is not behind the lock.
    if (!journey.waitForShown(u"homeScreen"_s))
        return false;
    // Waiting here means the PIN change is complete before the page that shows it opens.
    QCoro::waitFor(journey.state().setPin(u"2468"_s));
    return home_steps::openSettingsPage(journey, u"settingsRow_privacy_security"_s, u"privacyPage"_s);
}

bool localAdvanced(Journey &journey)
{
    // No PIN is set here, unlike in localPrivacy.
    return home_steps::openSettingsPage(journey, u"settingsRow_advanced"_s, u"advancedPage"_s);
}

bool localData(Journey &journey)
{
    return home_steps::openSettingsPage(journey, u"settingsRow_data_and_account"_s, u"dataPage"_s);
}

bool onlinePrivacy(Journey &journey)
{
    return signInAnna(journey) && home_steps::openSettingsPage(journey, u"settingsRow_privacy_security"_s, u"privacyPage"_s)
        && journey.waitFor([&] {
               // The row can be missing while the page builds, and its value can lag behind the
               // server, so both count as "not yet" and the wait goes on. The expected text goes
               // through the same translation call as the interface strings, so the match does not
               // hang on English.
               const QObject *row = journey.find(u"privacyRow_cloud_password"_s);
               return row && row->property("value").toString() == ::tr(u"on"_s);
           });
}

bool onlineDevices(Journey &journey)
{
    // The page alone is not enough for the picture: the scene also waits for the section of other
    // devices, which has the tablet from signInAnna to show.
    return signInAnna(journey) && home_steps::openSettingsPage(journey, u"settingsRow_devices"_s, u"devicesPage"_s)
        && journey.waitForShown(u"devicesOther"_s);
}

bool onlineAdvanced(Journey &journey)
{
    return signInAnna(journey) && home_steps::openSettingsPage(journey, u"settingsRow_advanced"_s, u"advancedPage"_s);
}

bool onlineData(Journey &journey)
{
    return signInAnna(journey) && home_steps::openSettingsPage(journey, u"settingsRow_data_and_account"_s, u"dataPage"_s);
}

} // namespace security_scenes
