// SPDX-License-Identifier: GPL-3.0-or-later
#include "update_scenes.h"

#include "journey/home_steps.h"
#include "journey/journey_harness.h"
#include "server/test_server.h"
#include "updates/updater_fixture.h"

#include "core/completion.h"
#include "state/app_state.h"
#include "ui/updates/update_services.h"

#include <QCoroTask>
#include <QDir>

using namespace Qt::StringLiterals;

namespace update_scenes {

namespace {

// The served package, the download URL and the announced file name all use this one constant, so
// they cannot drift apart.
const QString packageName = u"Varnel-0.6.6.zip"_s;
constexpr qint64 packageSize = 48'500'000;

// Built on first use and kept until the program ends, so the scenes of one run share the fixture
// and its temporary folder.
UpdaterFixture &updates()
{
    static UpdaterFixture fixture;
    return fixture;
}

// The program's end never comes in a scene: the dialog stays in its last stage. The previous
// scene's wait ends when the next one starts.
std::shared_ptr<Completion<void>> &heldQuit()
{
    // Handed out by reference, so useRecordingUpdater can replace the pointer and not just the
    // value behind it. It is null until the first scene has installed an updater.
    static std::shared_ptr<Completion<void>> held;
    return held;
}

// The pointer is taken by value: the coroutine's own copy keeps the Completion alive after
// heldQuit() has moved on to the next scene's.
QCoro::Task<void> quitWhenLetGo(std::shared_ptr<Completion<void>> letGo)
{
    co_await letGo->ready();
}

void useRecordingUpdater()
{
    // The old wait is released before the pointer is replaced. The other way round, the handle
    // would be lost and the earlier coroutine would stay suspended.
    if (heldQuit())
        heldQuit()->setValue();
    heldQuit() = std::make_shared<Completion<void>>();
    UpdaterFixture &fixture = updates();
    // The limits are set before environment() is called below. Five minutes leaves time to take
    // the picture while dialogDownloading holds the transfer still.
    fixture.headLimit = std::chrono::minutes(5);
    fixture.gapLimit = std::chrono::minutes(5);
    // The cast comes before the shift, so the 1,073,741,824 bytes (1 GiB) are computed in 64 bits.
    fixture.unknownSizeLimit = qint64(1) << 30;
    // mkpath also succeeds when the folder is already there, so later scenes can repeat this.
    QDir().mkpath(fixture.temp.filePath(u"app"_s));
    // The lambda reads heldQuit() when it is called, not when it is installed, so it waits on the
    // Completion current at that moment.
    update_services::install(
        {std::make_shared<Updater>(fixture.environment()), [] { return quitWhenLetGo(heldQuit()); }});
}

// 0.6.6 announced with the digest of `digestOf`, the server sending `package`.
bool offer(Journey &journey, const PackageServing &package, const PackageServing &digestOf)
{
    if (!journey.waitForShown(u"homeScreen"_s) || !journey.waitForPagesSettled())
        return false;
    // The updater is in place before the offer is announced, so whatever reacts to the offer finds
    // this one.
    useRecordingUpdater();
    TestServer &server = journey.server();
    server.setUpdatePackage(packageName, package);
    UpdateInfo info;
    info.version = u"0.6.6"_s;
    info.url = QUrl(server.baseUrl() + u"/packages/"_s + packageName);
    info.notes = u"Video calls start faster\nVoice notes keep their place while scrolling\nFixes for the tray icon"_s;
    info.size = packageSize;
    info.file = packageName;
    // Passing the same package for both arguments gives a matching digest; passing different ones
    // makes the check fail after the download.
    info.sha256 = digestOf.sha256();
    journey.state().setAvailableUpdate(info);
    return journey.waitForShown(u"updateBanner"_s);
}

PackageServing generated(qint64 size)
{
    PackageServing package;
    package.generatedSize = size;
    return package;
}

bool openDialog(Journey &journey, const PackageServing &package, const PackageServing &digestOf)
{
    // The conditions run left to right and stop at the first failure, so the banner is clicked
    // only once it has shown.
    return offer(journey, package, digestOf) && journey.click(u"updateBanner"_s) && journey.waitForShown(u"updateNow"_s);
}

bool openDialog(Journey &journey)
{
    const PackageServing package = generated(packageSize);
    return openDialog(journey, package, package);
}

qint64 received(const Journey &journey)
{
    // Gives -1 while the dialog or its state object is missing, which keeps "no dialog yet" apart
    // from a download at 0 bytes.
    const QObject *dialog = journey.find(u"updateDialog"_s);
    const QObject *state = dialog ? dialog->property("dialogState").value<QObject *>() : nullptr;
    return state ? state->property("received").toLongLong() : -1;
}

bool openAbout(Journey &journey)
{
    return home_steps::openSettingsPage(journey, u"settingsRow_about_app"_s, u"aboutPage"_s);
}

} // namespace

void seenOlderVersion(AppState &previous)
{
    const auto seenOlder = [](Settings &s) { s.lastSeenVersion = u"0.6.1"_s; };
    QCoro::waitFor(previous.updateSettings(seenOlder));
}

bool banner(Journey &journey)
{
    const PackageServing package = generated(packageSize);
    // Stops at the banner; the dialog scenes go on from the same offer by clicking it.
    return offer(journey, package, package);
}

bool dialogReady(Journey &journey)
{
    return openDialog(journey);
}

bool dialogDownloading(Journey &journey)
{
    // The server stops sending at 18 MB: the bar stands still there.
    PackageServing package = generated(packageSize);
    package.stallAfter = 18'000'000;
    // The wait is for exactly the stall point, 18,000,000 of 48,500,000 bytes, so the bar stands
    // at about 37 % in each run.
    return openDialog(journey, package, package) && journey.click(u"updateNow"_s)
           && journey.waitForShown(u"updateCancel"_s)
           && journey.waitFor([&journey] { return received(journey) == 18'000'000; });
}

bool dialogFailed(Journey &journey)
{
    // The bytes do not match the announced digest.
    PackageServing announced;
    announced.bytes = "the real package";
    PackageServing served;
    // The two texts hash differently, so the download itself can finish and the error comes from
    // comparing digests.
    served.bytes = "something else";
    return openDialog(journey, served, announced) && journey.click(u"updateNow"_s)
           && journey.waitForShown(u"updateError"_s);
}

bool dialogInstalling(Journey &journey)
{
    PackageServing package;
    package.bytes = "the real package";
    // Served and announced are one object, so the digest matches and the flow passes on to
    // installing, where the held quit keeps it.
    return openDialog(journey, package, package) && journey.click(u"updateNow"_s)
           && journey.waitForShown(u"updateInstalling"_s);
}

bool about(Journey &journey)
{
    return openAbout(journey);
}

bool aboutOnline(Journey &journey)
{
    TestServer &server = journey.server();
    server.createAccount(u"anna"_s, u"pw-anna"_s, u"Анна Соколова"_s);
    if (!journey.waitForShown(u"welcomeScreen"_s) || !journey.click(u"modeOnline"_s)
        || !journey.waitForShown(u"loginScreen"_s) || !journey.typeInto(u"serverField"_s, server.baseUrl())
        || !journey.typeInto(u"usernameField"_s, u"anna"_s) || !journey.typeInto(u"passwordField"_s, u"pw-anna"_s))
        return false;
    journey.press(Qt::Key_Return);
    // Nothing newer on the server: the check ends in "latest".
    return openAbout(journey) && journey.click(u"aboutCheckUpdates"_s) && journey.waitFor([&journey] {
               // An idle state alone would also be true before the check has begun, so the footer
               // must have text as well. A missing state object just means waiting longer.
               const QObject *state = journey.find(u"aboutState"_s);
               return state && !state->property("busy").toBool() && !state->property("footer").toString().isEmpty();
           });
}

bool whatsNew(Journey &journey)
{
    // Nothing is clicked here: the dialog has to open by itself, which relies on seenOlderVersion
    // having stored the older version beforehand.
    return journey.waitForShown(u"whatsNewDialog"_s) && journey.waitForShown(u"whatsNewGreat"_s);
}

} // namespace update_scenes
