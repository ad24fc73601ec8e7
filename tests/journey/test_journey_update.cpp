// SPDX-License-Identifier: GPL-3.0-or-later
// A newer version on the server: the banner, the dialog, the download and the installer's start;
// a damaged package (browser, retry, skip); a cancel while the server stalls; the About page's own
// check; what's new after an update, before the banner.
#include "journey/home_steps.h"
#include "journey/journey_harness.h"
#include "server/test_server.h"
#include "test_registry.h"
#include "core/completion.h"
#include "ui/app_window.h"
#include "ui/chat/attachment_opener.h"
#include "ui/updates/update_services.h"
#include "updates/updater_fixture.h"

#include "i18n.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The program's end, held until the test lets it go: the dialog stays in its last stage.
QCoro::Task<void> quitWhenLetGo(std::shared_ptr<Completion<void>> letGo)
{
    co_await letGo->ready();
}

const QString packageName = u"Varnel-0.6.6.zip"_s;

PackageServing given(const QByteArray &bytes)
{
    PackageServing package;
    package.bytes = bytes;
    return package;
}

// Signed in as ann; the window's updater replaced by one that records what it would start.
struct UpdateJourney
{
    Journey journey{{.withServer = true}};
    UpdaterFixture updates;
    int quits = 0;
    std::shared_ptr<Completion<void>> letQuit = std::make_shared<Completion<void>>();
    QList<QUrl> opened;

    UpdateJourney()
    {
        // A stall ends by the user's cancel here, not by the limits.
        updates.headLimit = std::chrono::seconds(60);
        updates.gapLimit = std::chrono::seconds(60);
        updates.unknownSizeLimit = qint64(1) << 30;
        QDir().mkpath(updates.temp.filePath(u"app"_s));
        system_open::setHandler([this](const QUrl &url) {
            opened << url;
            return true;
        });
    }
    ~UpdateJourney()
    {
        letQuit->setValue();
        system_open::setHandler({});
    }

    // The manifest of 0.6.6 for the package served, its digest that of `digestOf`.
    void offer(const PackageServing &package, const PackageServing &digestOf)
    {
        TestServer &server = journey.server();
        server.setUpdatePackage(packageName, package);
        server.setUpdateManifest(Json{{"version", "0.6.6"},
                                      {"url", "/packages/" + packageName.toStdString()},
                                      {"notes", "Faster start"},
                                      {"size", package.size()},
                                      {"sha256", digestOf.sha256().toStdString()}});
    }
    void offer(const PackageServing &package) { offer(package, package); }

    bool startWindow()
    {
        if (!journey.start())
            return false;
        update_services::install({std::make_shared<Updater>(updates.environment()), [this] {
                                      ++quits;
                                      return quitWhenLetGo(letQuit);
                                  }});
        return true;
    }

    bool signIn()
    {
        TestServer &server = journey.server();
        server.createAccount(u"ann"_s, u"pw-ann"_s, u"Ann Lee"_s);
        return startWindow() && journey.waitForShown(u"welcomeScreen"_s) && journey.click(u"modeOnline"_s)
               && journey.waitForShown(u"loginScreen"_s) && journey.typeInto(u"serverField"_s, server.baseUrl())
               && journey.typeInto(u"usernameField"_s, u"ann"_s) && journey.typeInto(u"passwordField"_s, u"pw-ann"_s)
               && journey.finish(u"enter"_s) && journey.waitForShown(u"homeScreen"_s)
               && journey.waitForPagesSettled();
    }

    // The banner found by the start-up check, tapped.
    bool openDialog()
    {
        return journey.waitForShown(u"updateBanner"_s) && journey.click(u"updateBanner"_s)
               && journey.waitForShown(u"updateDialog"_s) && journey.waitForShown(u"updateNow"_s);
    }

    bool openAbout() { return home_steps::openSettingsPage(journey, u"settingsRow_about_app"_s, u"aboutPage"_s); }

    // A package whose bytes do not match the announced digest, the dialog showing that failure.
    bool reachChecksumFailure(const PackageServing &announced)
    {
        offer(given("something else entirely"), announced);
        return signIn() && openDialog() && journey.click(u"updateNow"_s) && journey.waitForShown(u"updateError"_s);
    }

    QString aboutFooter() const
    {
        const QObject *about = journey.find(u"aboutState"_s);
        return about ? about->property("footer").toString() : QString();
    }

    QString folder() const { return updates.updater().downloadFolder(); }
};

PackageServing generated(qint64 size)
{
    PackageServing package;
    package.generatedSize = size;
    return package;
}


} // namespace

class TestJourneyUpdate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { JOURNEY_SKIP_WITHOUT_KEYRING(); }

    void bannerDialogDownloadInstall()
    {
        UpdateJourney run;
        run.offer(generated(300 * 1024));
        Journey &journey = run.journey;
        JOURNEY_VERIFY(journey, run.signIn());
        // A first start shows no what's new: the banner is the first thing to tap.
        QVERIFY(!journey.isShown(u"whatsNewDialog"_s));

        JOURNEY_VERIFY(journey, journey.waitForShown(u"updateBanner"_s));
        QVERIFY(journey.text(u"updateBannerText"_s).contains(u"0.6.6"_s));
        JOURNEY_VERIFY(journey, run.openDialog());
        QCOMPARE(journey.text(u"updateNotes"_s), u"Faster start"_s);
        QVERIFY(journey.text(u"updateSize"_s).contains(u"300"_s));

        // The installer starts and the program quits.
        QVERIFY(journey.click(u"updateNow"_s));
        JOURNEY_VERIFY(journey, journey.waitFor([&run] { return run.quits == 1; }));
        QCOMPARE(run.updates.launcher->started.size(), 1);
        const LaunchRequest &started = run.updates.launcher->started.first();
        const QString folder = run.folder();
        const QString app = run.updates.temp.filePath(u"app"_s);
        QCOMPARE(started.program, u"powershell.exe"_s);
        QCOMPARE(started.arguments,
                 (QStringList{u"-NoProfile"_s, u"-ExecutionPolicy"_s, u"Bypass"_s, u"-WindowStyle"_s, u"Hidden"_s,
                              u"-File"_s, folder + u"/apply_update.ps1"_s, u"-ProcessId"_s, u"4242"_s, u"-Zip"_s,
                              folder + u"/"_s + packageName, u"-AppDir"_s, app, u"-Exe"_s,
                              app + u"/Varnel.exe"_s}));
        QCOMPARE(started.workingFolder, folder);
        QCOMPARE(QFileInfo(folder + u"/"_s + packageName).size(), 300 * 1024);
        // Installing: nothing to press while the program ends; Esc does not close it either.
        JOURNEY_VERIFY(journey, journey.waitForShown(u"updateInstalling"_s));
        journey.press(Qt::Key_Escape);
        for (const QString &button : {u"updateCancel"_s, u"updateNow"_s, u"updateSkip"_s, u"updateLater"_s})
            QVERIFY2(!journey.isShown(button), qPrintable(button));
        run.letQuit->setValue();
        QVERIFY(journey.waitUntilGone(u"updateDialog"_s));
    }

    void damagedPackageBrowserRetryAndSkip()
    {
        UpdateJourney run;
        const PackageServing right = given("the real package");
        Journey &journey = run.journey;
        JOURNEY_VERIFY(journey, run.reachChecksumFailure(right));
        QCOMPARE(journey.text(u"updateError"_s), ::tr(u"update_error_checksum"_s));
        QVERIFY(!QFileInfo::exists(run.folder() + u"/"_s + packageName));

        // The browser gets the package's address from the manifest, resolved.
        QVERIFY(journey.click(u"updateBrowser"_s));
        QCOMPARE(run.opened, QList<QUrl>{QUrl(journey.server().baseUrl() + u"/packages/"_s + packageName)});
        JOURNEY_VERIFY(journey, journey.isShown(u"updateDialog"_s));

        // Retry from zero once the server has the right bytes.
        run.journey.server().setUpdatePackage(packageName, right);
        QVERIFY(journey.click(u"updateNow"_s));
        JOURNEY_VERIFY(journey, journey.waitFor([&run] { return run.quits == 1; }));
        QCOMPARE(run.updates.launcher->started.size(), 1);
        QCOMPARE(QFileInfo(run.folder() + u"/"_s + packageName).size(), right.size());
    }

    void skipHidesTheBannerUntilAskedByHand()
    {
        UpdateJourney run;
        Journey &journey = run.journey;
        JOURNEY_VERIFY(journey, run.reachChecksumFailure(given("the real package")));

        QVERIFY(journey.click(u"updateSkip"_s));
        QVERIFY(journey.waitUntilGone(u"updateDialog"_s));
        QVERIFY(journey.waitUntilGone(u"updateBanner"_s));
        QCOMPARE(journey.state().settings().skippedUpdate, u"0.6.6"_s);

        // The About page's check ignores the skip: the dialog opens, the banner is back.
        JOURNEY_VERIFY(journey, run.openAbout());
        QVERIFY(journey.click(u"aboutCheckUpdates"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"updateDialog"_s));
        QVERIFY(journey.isShown(u"updateBanner"_s));
        QVERIFY(journey.click(u"updateLater"_s));
        QVERIFY(journey.waitUntilGone(u"updateDialog"_s));
        QVERIFY(run.updates.launcher->started.isEmpty());
    }

    void cancelWhileTheServerStalls()
    {
        UpdateJourney run;
        PackageServing package = generated(40 * 1024);
        package.stallAfter = 10 * 1024;
        run.offer(package);
        Journey &journey = run.journey;
        JOURNEY_VERIFY(journey, run.signIn());
        JOURNEY_VERIFY(journey, run.openDialog());

        QVERIFY(journey.click(u"updateNow"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"updateCancel"_s));
        QVERIFY(journey.waitFor([&journey] { return journey.text(u"updateProgressText"_s).startsWith(u"10"_s); }));
        // Esc does not end a running download.
        journey.press(Qt::Key_Escape);
        JOURNEY_VERIFY(journey, journey.isShown(u"updateCancel"_s));
        QVERIFY(journey.click(u"updateCancel"_s));
        // Back to the start, no message, the banner still there after "later".
        JOURNEY_VERIFY(journey, journey.waitForShown(u"updateNow"_s));
        QVERIFY(!journey.isShown(u"updateError"_s));
        QVERIFY(journey.click(u"updateLater"_s));
        QVERIFY(journey.waitUntilGone(u"updateDialog"_s));
        QVERIFY(journey.isShown(u"updateBanner"_s));
        QVERIFY(run.updates.launcher->started.isEmpty());
        QCOMPARE(run.quits, 0);
    }

    void aboutPageChecksByHand()
    {
        UpdateJourney run;
        run.offer(given("package"));
        Journey &journey = run.journey;
        JOURNEY_VERIFY(journey, run.signIn());
        JOURNEY_VERIFY(journey, journey.waitForShown(u"updateBanner"_s));

        // Nothing newer now: the banner goes and the footer says so.
        run.journey.server().setUpdateManifest(nullptr);
        JOURNEY_VERIFY(journey, run.openAbout());
        QVERIFY(journey.click(u"aboutCheckUpdates"_s));
        QVERIFY(journey.waitUntilGone(u"updateBanner"_s));
        QVERIFY(journey.waitFor([&run] { return run.aboutFooter() == ::tr(u"update_latest"_s); }));
        QVERIFY(!journey.isShown(u"updateDialog"_s));

        // A newer one again: the check opens the dialog.
        run.offer(given("package"));
        QVERIFY(journey.click(u"aboutCheckUpdates"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"updateDialog"_s));
        QVERIFY(journey.text(u"updateNotes"_s) == u"Faster start"_s);
        QVERIFY(journey.click(u"updateLater"_s));
        QVERIFY(journey.waitUntilGone(u"updateDialog"_s));
        QVERIFY(journey.click(u"aboutLicenses"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"licensesPage"_s));
    }

    // Ann had 0.6.4: what's new lists 0.6.5 and comes first; the update check waits for it.
    void whatsNewAfterAnUpdateComesBeforeTheBanner()
    {
        UpdateJourney run;
        Journey &journey = run.journey;
        TestServer &server = journey.server();
        server.createAccount(u"ann"_s, u"pw-ann"_s, u"Ann Lee"_s);
        {
            auto previous = journey.earlierRun();
            QCoro::waitFor(previous->loginOnline(server.baseUrl(), u"ann"_s, u"pw-ann"_s, std::nullopt,
                                                 u"Ann Lee"_s, false));
            const auto seenOlder = [](Settings &s) { s.lastSeenVersion = u"0.6.4"_s; };
            QCoro::waitFor(previous->updateSettings(seenOlder));
        }
        run.offer(given("package"));
        JOURNEY_VERIFY(journey, run.startWindow());
        JOURNEY_VERIFY(journey, journey.waitForShown(u"whatsNewDialog"_s));
        QVERIFY(journey.waitFor([&journey] { return journey.isShown(u"whatsNewDialog/changelogBlock"_s); }));
        QCOMPARE(journey.state().settings().lastSeenVersion, std::optional<QString>(u"0.6.5"_s));
        QVERIFY(!journey.isShown(u"updateBanner"_s));
        QVERIFY(!journey.state().availableUpdate());

        QVERIFY(journey.click(u"whatsNewGreat"_s));
        QVERIFY(journey.waitUntilGone(u"whatsNewDialog"_s));
        // Now the check runs, and the banner opens its dialog.
        JOURNEY_VERIFY(journey, run.openDialog());
        QVERIFY(journey.click(u"updateLater"_s));
        QVERIFY(journey.waitUntilGone(u"updateDialog"_s));
        QVERIFY(journey.isShown(u"updateBanner"_s));
    }
};

VARNEL_TEST(TestJourneyUpdate)
#include "test_journey_update.moc"
