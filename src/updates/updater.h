// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoroTask>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class ProcessLauncher;

// What the updater takes from its surroundings; tests replace each part.
struct UpdaterEnvironment
{
    // Empty: the per-user temporary folder.
    QString temporaryFolder;
    // Empty: the running program.
    QString executablePath;
    // 0: the own process id.
    qint64 processId = 0;
    // Null: the operating system's launcher.
    std::shared_ptr<ProcessLauncher> launcher;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    std::chrono::milliseconds headLimit{std::chrono::seconds(30)};
    std::chrono::milliseconds gapLimit{std::chrono::seconds(60)};
    // The most a package of unknown size may grow to; a larger announced size is refused.
    qint64 unknownSizeLimit = qint64(1) << 30;
};

// Ends a download at once, also while the server sends nothing.
class DownloadCancel
{
public:
    void cancel();
    bool cancelled() const { return _cancelled; }
    // Set by the download while it runs.
    void setOnCancel(std::function<void()> onCancel) { _onCancel = std::move(onCancel); }

private:
    bool _cancelled = false;
    std::function<void()> _onCancel;
};

// Downloads a package, checks it and hands it to its installer. Failures are UpdateException
// with a translation key: "update_cancelled", "update_error_download", "update_error_checksum",
// "update_error_readonly".
class Updater
{
public:
    using Progress = std::function<void(qint64 received, qint64 total)>;
    using Quit = std::function<QCoro::Task<void>()>;

    explicit Updater(UpdaterEnvironment environment = {});

    // The package kinds this installation can apply, for the server.
    QStringList accepts() const;
    // The setup program left its uninstaller beside the executable.
    bool installedWithSetup() const;
    QString downloadFolder() const;

    // The verified package's path. Progress gets the total 0 while no size is known. A digest
    // that is not 64 hex digits is refused before anything is sent.
    QCoro::Task<QString> download(QUrl url, qint64 expectedSize, QString fileName, QString sha256,
                                  Progress progress, std::shared_ptr<DownloadCancel> cancel);
    // Starts the installer of a verified package without waiting for it, then awaits quit.
    QCoro::Task<void> install(QString package, Quit quit);
    // Removes the download folder of an earlier run; failures are ignored.
    void cleanUp() const;

    // The script that replaces the program folder from an archive.
    static QByteArray applyScript();

private:
    QString _executablePath() const;
    QString _programFolder() const;

    UpdaterEnvironment _environment;
};
