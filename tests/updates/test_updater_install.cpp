// SPDX-License-Identifier: GPL-3.0-or-later
#include "async_test.h"
#include "test_registry.h"
#include "updater_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Checks how an updater installs a downloaded package, with a recording launcher in place of real
// processes. Each install test builds a fixture, puts a small file in the download folder, runs
// install() with a QuitProbe's operation and compares the outcome's text and what the launcher and
// the probe noted. The rule they share is to start first and quit second, with no quit when the
// start fails or is refused. The last test asks only which package kinds are accepted.
void writeFile(const QString &path, const QByteArray &bytes = "x")
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The quit operation: notes that it ran and what the launcher had started by then.
struct QuitProbe
{
    int calls = 0;
    // Stays -1 when the operation never runs, so a comparison with 1 also proves that it did run.
    qsizetype launchedBefore = -1;

    Updater::Quit operation(const RecordingLauncher &launcher)
    {
        // The operation refers to this probe and to the launcher, so both must outlive install().
        // It is a plain function returning a task, so the count rises at the call itself, before
        // the task is awaited.
        return [this, &launcher]() -> QCoro::Task<void> {
            ++calls;
            launchedBefore = launcher.started.size();
            // This inner coroutine captures nothing, so it does not matter that its lambda is gone
            // once the call returns.
            return []() -> QCoro::Task<void> { co_return; }();
        };
    }
};

} // namespace

class TestUpdaterInstall : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void setupProgramRunsSilently()
    {
        UpdaterFixture fixture;
        Updater updater = fixture.updater();
        // The upper-case ending checks that a setup program is recognised whatever the case of its
        // extension.
        const QString package = updater.downloadFolder() + u"/x.EXE"_s;
        writeFile(package);
        QuitProbe quit;
        QCOMPARE(outcomeOf(updater.install(package, quit.operation(*fixture.launcher))), u"done"_s);
        const LaunchRequest expected{package,
                                     {u"/VERYSILENT"_s, u"/SUPPRESSMSGBOXES"_s, u"/NORESTART"_s,
                                      u"/CLOSEAPPLICATIONS"_s, u"/FORCECLOSEAPPLICATIONS"_s},
                                     updater.downloadFolder()};
        QCOMPARE(fixture.launcher->started.size(), 1);
        QCOMPARE(fixture.launcher->started[0].program, expected.program);
        QCOMPARE(fixture.launcher->started[0].arguments, expected.arguments);
        QCOMPARE(fixture.launcher->started[0].workingFolder, expected.workingFolder);
        QCOMPARE(quit.calls, 1);
        // One start was already recorded when quit ran: the setup program is launched before the
        // app closes.
        QCOMPARE(quit.launchedBefore, 1);
    }

    void archiveGoesToTheScript()
    {
        UpdaterFixture fixture;
        Updater updater = fixture.updater();
        const QString programFolder = fixture.temp.filePath(u"app"_s);
        writeFile(programFolder + u"/Varnel.exe"_s);
        const QString package = updater.downloadFolder() + u"/v.zip"_s;
        writeFile(package);
        QuitProbe quit;
        QCOMPARE(outcomeOf(updater.install(package, quit.operation(*fixture.launcher))), u"done"_s);

        const QString script = updater.downloadFolder() + u"/apply_update.ps1"_s;
        QCOMPARE(fixture.launcher->started.size(), 1);
        const LaunchRequest &started = fixture.launcher->started[0];
        QCOMPARE(started.program, u"powershell.exe"_s);
        // PowerShell hands what follows the path after -File to the script, so its own switches
        // must come before it. 4242 is the fixture's process id.
        QCOMPARE(started.arguments,
                 (QStringList{u"-NoProfile"_s, u"-ExecutionPolicy"_s, u"Bypass"_s, u"-WindowStyle"_s, u"Hidden"_s,
                              u"-File"_s, script, u"-ProcessId"_s, u"4242"_s, u"-Zip"_s, package, u"-AppDir"_s,
                              programFolder, u"-Exe"_s, programFolder + u"/Varnel.exe"_s}));
        QCOMPARE(started.workingFolder, updater.downloadFolder());
        QFile written(script);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), Updater::applyScript());
        QVERIFY(Updater::applyScript().contains("param("));
        QVERIFY(!QFileInfo::exists(programFolder + u"/.vr_write_test"_s));
        QCOMPARE(quit.launchedBefore, 1);
    }

    void readOnlyProgramFolderLaunchesNothing()
    {
        UpdaterFixture fixture;
        const QString programFolder = fixture.temp.filePath(u"app"_s);
        writeFile(programFolder + u"/Varnel.exe"_s);
        // Without write permission on the folder no new file can be made in it, while the execute
        // bit still lets the program inside be reached.
        QVERIFY(QFile::setPermissions(programFolder, QFile::ReadOwner | QFile::ExeOwner));
        UpdaterEnvironment environment = fixture.environment();
        // Permissions do not stop root: there a folder that refuses every new file stands in.
        if (::geteuid() == 0)
            environment.executablePath = u"/proc/Varnel.exe"_s;
        Updater updater(environment);
        const QString package = updater.downloadFolder() + u"/v.zip"_s;
        writeFile(package);
        QuitProbe quit;
        // Kept and compared later: a failing QCOMPARE returns at once and would skip restoring the
        // permissions, leaving a folder whose contents the temporary directory may be unable to
        // delete.
        const QString result = outcomeOf(updater.install(package, quit.operation(*fixture.launcher)));
        QFile::setPermissions(programFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(result, u"UpdateException(update_error_readonly, )"_s);
        QVERIFY(fixture.launcher->started.isEmpty());
        QCOMPARE(quit.calls, 0);
    }

    void aFailedStartDoesNotQuit()
    {
        UpdaterFixture fixture;
        // The launcher still records the request but reports failure, so install() has to act on
        // the returned value.
        fixture.launcher->succeed = false;
        Updater updater = fixture.updater();
        const QString package = updater.downloadFolder() + u"/x.exe"_s;
        writeFile(package);
        QuitProbe quit;
        QCOMPARE(outcomeOf(updater.install(package, quit.operation(*fixture.launcher))),
                 u"Bad state: cannot start "_s + package);
        QCOMPARE(quit.calls, 0);
    }

    void acceptsFollowsTheUninstaller()
    {
        UpdaterFixture fixture;
        Updater updater = fixture.updater();
        writeFile(fixture.temp.filePath(u"app/Varnel.exe"_s));
        QVERIFY(!updater.installedWithSetup());
        QCOMPARE(updater.accepts(), QStringList{u"zip"_s});
        // The same updater now answers differently, so the uninstaller is looked for when asked
        // and not once at construction.
        writeFile(fixture.temp.filePath(u"app/unins000.exe"_s));
        QVERIFY(updater.installedWithSetup());
        QCOMPARE(updater.accepts(), (QStringList{u"exe"_s, u"zip"_s}));
    }
};

VARNEL_TEST(TestUpdaterInstall)
#include "test_updater_install.moc"
