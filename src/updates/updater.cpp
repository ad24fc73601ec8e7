// SPDX-License-Identifier: GPL-3.0-or-later
#include "updates/updater.h"

#include "core/errors.h"
#include "updates/process_launcher.h"
#include "updates/update_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

QString defaultTemporaryFolder()
{
#ifdef Q_OS_WIN
    // %TEMP% is the user's own there.
    return QDir::tempPath();
#else
    // The shared /tmp would let another user put a "vr_update" of theirs in our way.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // The runtime location can be empty when the session provides none; the cache folder is the
    // user's own as well.
    return runtime.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation) : runtime;
#endif
}

} // namespace

void DownloadCancel::cancel()
{
    // Set before the callback runs, so code called from there already sees cancelled() as true.
    // Without a callback the flag alone records the request.
    _cancelled = true;
    if (_onCancel)
        _onCancel();
}

// Fills in the folder and the launcher once, so the other methods use them unchecked. An empty
// executablePath and a zero processId stay as they are and are resolved at each use.
Updater::Updater(UpdaterEnvironment environment) : _environment(std::move(environment))
{
    if (_environment.temporaryFolder.isEmpty())
        _environment.temporaryFolder = defaultTemporaryFolder();
    if (!_environment.launcher)
        _environment.launcher = std::make_shared<SystemProcessLauncher>();
}

QStringList Updater::accepts() const
{
    // Only an installation with the uninstaller beside its executable takes a setup package;
    // without it, zip is the one kind offered.
    return installedWithSetup() ? QStringList{QStringLiteral("exe"), QStringLiteral("zip")}
                                : QStringList{QStringLiteral("zip")};
}

bool Updater::installedWithSetup() const
{
    return QFileInfo::exists(QDir(_programFolder()).filePath(QStringLiteral("unins000.exe")));
}

QString Updater::downloadFolder() const
{
    return update_folder::path(_environment.temporaryFolder);
}

void Updater::cleanUp() const
{
    update_folder::remove(downloadFolder());
}

QByteArray Updater::applyScript()
{
    QFile resource(QStringLiteral(":/updates/apply_update.ps1"));
    if (!resource.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("update script resource missing"));
    return resource.readAll();
}

QString Updater::_executablePath() const
{
    return _environment.executablePath.isEmpty() ? QCoreApplication::applicationFilePath()
                                                 : _environment.executablePath;
}

QString Updater::_programFolder() const
{
    return QFileInfo(_executablePath()).absolutePath();
}

// Turns the package into one launch request, starts it and then awaits quit. The failures found
// here are thrown before quit is called, so the program keeps running and the caller can show
// them.
QCoro::Task<void> Updater::install(QString package, Quit quit)
{
    const QString packageFolder = QFileInfo(package).absolutePath();
    LaunchRequest request;
    // Compared in lower case, so Setup.EXE counts as a setup program too. A package with another
    // ending is handled as an archive.
    if (package.toLower().endsWith(QStringLiteral(".exe"))) {
        // The setup program closes the running program itself; nobody waits for it.
        request = {package,
                   {QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"), QStringLiteral("/NORESTART"),
                    QStringLiteral("/CLOSEAPPLICATIONS"), QStringLiteral("/FORCECLOSEAPPLICATIONS")},
                   packageFolder};
    } else {
        const QString programFolder = _programFolder();
        // A real write is tried because permission flags may not tell: on Windows, Qt by default
        // does not consult the access control lists.
        QFile probe(QDir(programFolder).filePath(QStringLiteral(".vr_write_test")));
        // flush() belongs to the test: write() may only fill the buffer, and a full disk would
        // then go unnoticed.
        const bool writable = probe.open(QIODevice::WriteOnly | QIODevice::Truncate) && probe.write("1") == 1
                              && probe.flush();
        probe.close();
        // remove() stands first so that it runs even after a failed write and leaves no probe
        // behind. A folder where files can be created but not deleted counts as read-only too.
        if (!probe.remove() || !writable)
            throw UpdateException(QStringLiteral("update_error_readonly"), QString());
        const QString script = QDir(packageFolder).filePath(QStringLiteral("apply_update.ps1"));
        // QSaveFile writes to a temporary file and renames it in commit(), so a half-written
        // script never stands under this name, also when applyScript() throws.
        QSaveFile out(script);
        if (!out.open(QIODevice::WriteOnly) || out.write(applyScript()) < 0 || !out.commit())
            throw FileError(QStringLiteral("cannot write the update script"));
        const qint64 pid = _environment.processId ? _environment.processId : QCoreApplication::applicationPid();
        // Everything the script needs comes in as parameters; its text stays as shipped.
        request = {QStringLiteral("powershell.exe"),
                   {QStringLiteral("-NoProfile"), QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"),
                    QStringLiteral("-WindowStyle"), QStringLiteral("Hidden"), QStringLiteral("-File"),
                    QDir::toNativeSeparators(script), QStringLiteral("-ProcessId"), QString::number(pid),
                    QStringLiteral("-Zip"), QDir::toNativeSeparators(package), QStringLiteral("-AppDir"),
                    QDir::toNativeSeparators(programFolder), QStringLiteral("-Exe"),
                    QDir::toNativeSeparators(_executablePath())},
                   packageFolder};
    }
    // Must succeed before quit: otherwise the program would end with nothing running to apply the
    // package.
    if (!_environment.launcher->startDetached(request))
        throw StateError(QStringLiteral("cannot start ") + request.program);
    // The caller resumes after this only if quit returns without ending the program.
    co_await quit();
}
