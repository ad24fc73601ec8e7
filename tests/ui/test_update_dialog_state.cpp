// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_state_fixture.h"
#include "async_test.h"
#include "data/models.h"
#include "i18n.h"
#include "recording_ui_host.h"
#include "test_registry.h"
#include "ui/chat/attachment_opener.h"
#include "ui/updates/update_dialog_state.h"
#include "updates/updater_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The stages a dialog went through, each once in a row.
struct StageLog
{
    // A stage that comes back later is listed again; only direct repeats are dropped.
    QStringList stages;

    // Has to be called before update(), or the first stage is missed. The stage the dialog starts
    // in is not recorded, which is why the expected lists begin with "downloading". The connection
    // keeps pointers to this log and to the dialog, so the log must stay in place while the dialog
    // can still emit.
    void follow(UpdateDialogState &dialog)
    {
        QObject::connect(&dialog, &UpdateDialogState::changed, &dialog, [this, &dialog] {
            // The changed signal also fires for progress, so a download reporting many times still
            // leaves one "downloading" entry.
            if (stages.isEmpty() || stages.last() != dialog.stageName())
                stages << dialog.stageName();
        });
    }
};

// Stands in for the program's quit step: a coroutine that finishes at once, so the updater can
// await it without ending the test run.
QCoro::Task<void> doNothing()
{
    co_return;
}

} // namespace

// Runs the dialog's state against a local test server and a launcher that just records what it was
// asked to start. The application state, the server and the recording host are shared by the
// tests, while each test makes its own updater fixture, package and dialog. Most tests follow one
// path: describe a package to the server, build a matching offer, drive the dialog, then wait for
// its stage or its close request.
class TestUpdateDialogState : public QObject
{
    Q_OBJECT

    AppStateFixture _fixture;
    // Declared after the fixture it is started from, so it is destroyed first.
    std::unique_ptr<AppState> _state;
    // Packages stay registered between tests, so a test must set up its own serving under the name
    // it uses.
    TestServer _server;
    RecordingUiHost _host;

    // Builds an offer that agrees with the serving in size and digest, so the download verifies
    // unless a test alters one side. The blanks around the notes are deliberate:
    // progressAndRetryFromZero expects them trimmed to "fixes".
    UpdateInfo offer(const QString &package, const PackageServing &serving, const QString &file = u"v.zip"_s)
    {
        UpdateInfo info;
        info.version = u"0.6.6"_s;
        info.url = _server.packageUrl(package);
        info.notes = u"  fixes\n"_s;
        info.size = serving.size();
        info.file = file;
        info.sha256 = serving.sha256();
        return info;
    }

private Q_SLOTS:
    void initTestCase() { _state = _fixture.start(); }
    // The host is shared, so a message from one test would otherwise show up in the next one's
    // check.
    void init() { _host.snacks.clear(); }

    void stages_data()
    {
        QTest::addColumn<QString>("served");   // "ok", "404", "mismatch", "stall"
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("launchFails");
        QTest::addColumn<QStringList>("stages");
        QTest::addColumn<QString>("error");    // "@key" is the key's translation
        // Counts attempts to start the installer, including one that fails.
        QTest::addColumn<int>("launched");

        // A successful install has no later stage: the dialog stays at "installing" and asks to be
        // closed.
        const QStringList toInstall{u"downloading"_s, u"installing"_s};
        const QStringList toFailure{u"downloading"_s, u"failed"_s};
        QTest::newRow("verified archive installs and quits")
            << u"ok"_s << u"v.zip"_s << false << false << toInstall << QString() << 1;
        QTest::newRow("setup program") << u"ok"_s << u"v.exe"_s << false << false << toInstall << QString() << 1;
        QTest::newRow("404") << u"404"_s << u"v.zip"_s << false << false << toFailure
                             << u"@update_error_download\nHTTP 404"_s << 0;
        QTest::newRow("digest mismatch") << u"mismatch"_s << u"v.zip"_s << false << false << toFailure
                                         << u"@update_error_checksum"_s << 0;
        // The failure comes after "installing", so the download itself goes through and the folder
        // is refused before anything is launched.
        QTest::newRow("read-only program folder") << u"ok"_s << u"v.zip"_s << true << false
                                                  << (QStringList{u"downloading"_s, u"installing"_s, u"failed"_s})
                                                  << u"@update_error_readonly"_s << 0;
        // The error text stops at a blank because the path of the package is known only at run
        // time; the test body appends it.
        QTest::newRow("installer does not start") << u"ok"_s << u"v.exe"_s << false << true
                                                  << (QStringList{u"downloading"_s, u"installing"_s, u"failed"_s})
                                                  << u"@update_error_install\nBad state: cannot start "_s << 1;
        // Cancelling goes back to "ready" with no error text, so the user can start again.
        QTest::newRow("cancel is no failure") << u"stall"_s << u"v.zip"_s << false << false
                                              << (QStringList{u"downloading"_s, u"ready"_s}) << QString() << 0;
    }

    // Takes one row from click to end: sets up the server and environment to misbehave as the row
    // says, starts the update, waits until it settles, then checks the stages, the error, the
    // launches, the quits and the close requests together.
    void stages()
    {
        QFETCH(QString, served);
        QFETCH(QString, file);
        QFETCH(bool, readOnly);
        QFETCH(bool, launchFails);
        QFETCH(QStringList, stages);
        QFETCH(QString, error);
        QFETCH(int, launched);

        UpdaterFixture updates;
        QVERIFY(QDir().mkpath(updates.temp.filePath(u"app"_s)));
        updates.launcher->succeed = !launchFails;
        UpdaterEnvironment environment = updates.environment();
        // Nothing can be created under /proc, even by root, so the folder counts as read-only also
        // where tests run with full rights.
        if (readOnly)
            environment.executablePath = u"/proc/Varnel.exe"_s;
        PackageServing serving;
        serving.generatedSize = 5000;
        if (served == u"stall")
            serving.stallAfter = 1000;
        _server.setUpdatePackage(u"p"_s, serving);
        // No package is registered as "missing", so the server answers 404 by itself.
        UpdateInfo info = offer(served == u"404" ? u"missing"_s : u"p"_s, serving, file);
        // Has the length and alphabet of a real SHA-256 digest, so the failure comes from
        // comparing it, not from its form.
        if (served == u"mismatch")
            info.sha256 = QString(64, u'f');
        int quits = 0;
        const Updater::Quit quit = [&quits] {
            ++quits;
            return doNothing();
        };
        UpdateDialogState dialog(*_state, info, std::make_shared<Updater>(environment), quit, &_host);
        StageLog log;
        log.follow(dialog);
        QSignalSpy closes(&dialog, &UpdateDialogState::closeRequested);

        dialog.update();
        if (served == u"stall") {
            // Waits until the 1000 bytes sent before the stall have arrived, so the cancel hits a
            // download that is truly under way.
            QTRY_COMPARE(dialog.received(), qint64(1000));
            QVERIFY(!dialog.closable());
            dialog.cancel();
        }
        // Success is seen through the close request, because the stage stays at "installing". The
        // other two ends are "ready" after a cancel and "failed".
        const auto settled = [&dialog, &closes] {
            return closes.size() == 1 || dialog.stage() == UpdateDialogState::Stage::ready
                   || dialog.stage() == UpdateDialogState::Stage::failed;
        };
        QTRY_VERIFY(settled());
        QCOMPARE(log.stages, stages);
        QString expected = error;
        // Splits the key from literal text after it: in "@update_error_download\nHTTP 404" the
        // line break is at 22, so 21 characters after the @ form the key and the rest is appended
        // untranslated. Without a line break, the length of -1 takes everything after the @.
        if (expected.startsWith(u'@')) {
            const qsizetype end = expected.indexOf(u'\n');
            const QString key = expected.mid(1, end < 0 ? -1 : end - 1);
            expected = ::tr(key) + (end < 0 ? QString() : expected.mid(end));
        }
        if (launchFails)
            expected += QDir(updates.updater().downloadFolder()).filePath(file);
        QCOMPARE(dialog.error(), expected);
        QCOMPARE(updates.launcher->started.size(), launched);
        // The program may quit only once the installer has really started; quitting after a failed
        // launch would leave the user with neither.
        QCOMPARE(quits, launched > 0 && !launchFails ? 1 : 0);
        QCOMPARE(closes.size(), stages.last() == u"installing" ? 1 : 0);
        // Failures belong in the dialog's own error text, not in a passing message.
        QVERIFY(_host.snacks.isEmpty());
    }

    void progressAndRetryFromZero()
    {
        UpdaterFixture updates;
        PackageServing serving;
        serving.generatedSize = 3000;
        serving.dropAfter = 1500;
        // With no length from the server and an offered size of 0, the total is unknown. The
        // dialog must then show an indeterminate bar and the received bytes alone.
        serving.sendLength = false;
        _server.setUpdatePackage(u"cut"_s, serving);
        UpdateInfo info = offer(u"cut"_s, serving);
        info.size = 0;
        UpdateDialogState dialog(*_state, info, std::make_shared<Updater>(updates.environment()), {}, &_host);
        QVERIFY(dialog.sizeText().isEmpty());
        QCOMPARE(dialog.notes(), u"fixes"_s);

        dialog.update();
        QTRY_COMPARE(dialog.stage(), UpdateDialogState::Stage::failed);
        QCOMPARE(dialog.received(), qint64(1500));
        QVERIFY(dialog.indeterminate());
        QCOMPARE(dialog.progressText(), formatBytes(1500));

        // A retry starts over: nothing counted from the failed attempt.
        serving.dropAfter = 2000;
        // The offer still says 0, so the total of 3000 expected below can come only from the
        // server's reply.
        serving.sendLength = true;
        _server.setUpdatePackage(u"cut"_s, serving);
        dialog.update();
        // Checked without waiting: update() itself must reset the stage, the count and the error
        // before it returns, so the old failure is never seen beside the new attempt.
        QCOMPARE(dialog.stage(), UpdateDialogState::Stage::downloading);
        QCOMPARE(dialog.received(), qint64(0));
        QVERIFY(dialog.error().isEmpty());
        QTRY_COMPARE(dialog.stage(), UpdateDialogState::Stage::failed);
        QCOMPARE(dialog.total(), qint64(3000));
        QCOMPARE(dialog.progress(), 2000.0 / 3000.0);
        QCOMPARE(dialog.progressText(), formatBytes(2000) + u" / "_s + formatBytes(3000));
    }

    // Both choices close the dialog, but later() keeps the offer while skip() removes it and
    // remembers its version.
    void skipAndLater()
    {
        UpdaterFixture updates;
        PackageServing serving;
        serving.bytes = "package";
        UpdateInfo info = offer(u"p"_s, serving);
        _state->setAvailableUpdate(info);

        UpdateDialogState later(*_state, info, std::make_shared<Updater>(updates.environment()), {}, &_host);
        QSignalSpy laterCloses(&later, &UpdateDialogState::closeRequested);
        later.later();
        QCOMPARE(laterCloses.size(), 1);
        QVERIFY(_state->availableUpdate());

        UpdateDialogState skip(*_state, info, std::make_shared<Updater>(updates.environment()), {}, &_host);
        QSignalSpy skipCloses(&skip, &UpdateDialogState::closeRequested);
        skip.skip();
        // Waited for, unlike the close after later(), which must have come by the time the call
        // returns.
        QTRY_COMPARE(skipCloses.size(), 1);
        QVERIFY(!_state->availableUpdate());
        QCOMPARE(_state->settings().skippedUpdate, u"0.6.6"_s);
        // Loads the settings afresh from the folder, which shows the skipped version was written
        // to disk and not just changed in memory.
        QCOMPARE(Settings::load(_fixture.dir.path()).skippedUpdate, u"0.6.6"_s);
    }

    // Dismisses the dialog while its request is held at the server, then lets the download finish.
    // The object is still alive, so a late report could reach it; it must neither change, nor
    // launch the installer, nor quit.
    void nothingReachesAClosedDialog()
    {
        UpdaterFixture updates;
        PackageServing serving;
        serving.generatedSize = 20000;
        _server.setUpdatePackage(u"late"_s, serving);
        _server.failRequests("GET", u"/packages/late"_s, ServerFault::Hold);
        int quits = 0;
        const Updater::Quit quit = [&quits] {
            ++quits;
            return doNothing();
        };
        UpdateDialogState dialog(*_state, offer(u"late"_s, serving, u"late.zip"_s),
                                 std::make_shared<Updater>(updates.environment()), quit, &_host);
        QSignalSpy changes(&dialog, &UpdateDialogState::changed);
        dialog.update();
        // The request must have reached the server before the dismissal, or the test would not
        // cover a download in flight.
        QTRY_VERIFY(!_server.requestsTo("GET", u"/packages/late"_s).isEmpty());
        dialog.dismissed();
        // Counted after the dismissal, so a change emitted by the dismissal itself is allowed.
        const int before = int(changes.size());
        _server.releaseHeld();
        const QString package = QDir(updates.updater().downloadFolder()).filePath(u"late.zip"_s);
        // The full file size shows that the download did run to its end. The event loop is then
        // turned once more, so that a reaction still queued would show up in the checks.
        QTRY_COMPARE(QFileInfo(package).size(), serving.size());
        spinEventLoop();
        QCOMPARE(changes.size(), before);
        QCOMPARE(dialog.received(), qint64(0));
        QVERIFY(updates.launcher->started.isEmpty());
        QCOMPARE(quits, 0);
    }

    void browserOpensOnlyWebAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("handlerSucceeds");
        // Tells whether the desktop is asked to open the address, not whether it manages to: the
        // last row has it asked and refusing.
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << u"https://h.example/v.zip"_s << true << true;
        QTest::newRow("http") << u"http://h.example/v.zip"_s << true << true;
        QTest::newRow("file") << u"file:///C:/v.exe"_s << true << false;
        QTest::newRow("custom scheme") << u"ms-settings:update"_s << true << false;
        QTest::newRow("the desktop refuses") << u"https://h.example/v.zip"_s << false << true;
    }

    void browserOpensOnlyWebAddresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, handlerSucceeds);
        QFETCH(bool, opened);
        QList<QUrl> asked;
        // Takes the place of the desktop, so no browser starts, and records each address it is
        // given.
        system_open::setHandler([&asked, handlerSucceeds](const QUrl &u) {
            asked << u;
            return handlerSucceeds;
        });
        UpdateInfo info;
        info.version = u"0.6.6"_s;
        info.url = QUrl(url);
        UpdaterFixture updates;
        UpdateDialogState dialog(*_state, info, std::make_shared<Updater>(updates.environment()), {}, &_host);
        dialog.browser();
        // Reset before the first check, because a failed check returns at once and would leave a
        // handler pointing to a list that is gone.
        system_open::setHandler({});
        QCOMPARE(asked.size(), opened ? 1 : 0);
        // The user gets the same message whether the address was turned down or the desktop could
        // not open it.
        const bool snack = !opened || !handlerSucceeds;
        QCOMPARE(_host.snacks, snack ? QStringList{::tr(u"error_open_link"_s)} : QStringList());
    }

    // Without a name in the offer, the last part of the address path is used and its query "?x=1"
    // dropped; a name in the offer wins.
    void fileNameFallsBackToTheAddress()
    {
        UpdateInfo info;
        info.url = QUrl(u"https://h.example/dl/Varnel-0.6.6.zip?x=1"_s);
        UpdaterFixture updates;
        UpdateDialogState dialog(*_state, info, std::make_shared<Updater>(updates.environment()), {}, &_host);
        QCOMPARE(dialog.fileName(), u"Varnel-0.6.6.zip"_s);
        info.file = u"named.zip"_s;
        UpdateDialogState named(*_state, info, std::make_shared<Updater>(updates.environment()), {}, &_host);
        QCOMPARE(named.fileName(), u"named.zip"_s);
    }
};

VARNEL_TEST(TestUpdateDialogState)
#include "test_update_dialog_state.moc"
