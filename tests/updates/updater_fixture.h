// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/test_server.h"
#include "updates/process_launcher.h"
#include "updates/updater.h"

#include <QList>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

// Records what would have been started.
class RecordingLauncher : public ProcessLauncher
{
public:
    QList<LaunchRequest> started;
    bool succeed = true;

    bool startDetached(const LaunchRequest &request) override
    {
        started << request;
        return succeed;
    }
};

// An updater whose temporary folder, program and launcher are a test's own, fetching from the
// test server with short limits (the unknown-size bound scaled down to 64 KiB).
struct UpdaterFixture
{
    static constexpr qint64 kUnknownSizeLimit = 64 * 1024;

    QTemporaryDir temp;
    qint64 unknownSizeLimit = kUnknownSizeLimit;
    std::chrono::milliseconds headLimit{400};
    std::chrono::milliseconds gapLimit{400};
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();

    UpdaterEnvironment environment() const
    {
        UpdaterEnvironment e;
        e.temporaryFolder = temp.filePath(QStringLiteral("tmp"));
        e.executablePath = temp.filePath(QStringLiteral("app/Varnel.exe"));
        e.processId = 4242;
        e.launcher = launcher;
        e.tls = TestServer::clientSslConfiguration();
        e.headLimit = headLimit;
        e.gapLimit = gapLimit;
        e.unknownSizeLimit = unknownSizeLimit;
        return e;
    }
    Updater updater() const { return Updater(environment()); }
};
