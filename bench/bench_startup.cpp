// SPDX-License-Identifier: GPL-3.0-or-later
// Process start to the first frame and to the first frame of a usable screen, and the resident
// memory then: the program over the heavy workspace (local mode, its profile chosen) beside the
// floor, a minimal Material window started the same way. Needs a display (run under xvfb-run)
// and the keyring of scripts/with-keyring, which holds the workspace's key as the program's own.
#include "workspace.h"

#include "core/json.h"
#include "repo/local_workspace.h"
#include "security/keychain_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>

namespace {

struct Launch
{
    double firstFrame = 0; // seconds from the process start
    double interactive = 0;
    double rss = 0; // bytes
};

long long steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::optional<Launch> launch(const QString &probe, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const long long started = steadyNs();
    process.start(QDir(QCoreApplication::applicationDirPath()).filePath(probe), arguments);
    if (!process.waitForFinished(60'000) || process.exitCode() != 0)
        return std::nullopt;
    Launch result;
    int seen = 0;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 2)
            continue;
        const double value = parts[1].toDouble();
        if (parts[0] == "first_frame")
            result.firstFrame = (value - double(started)) / 1e9;
        else if (parts[0] == "interactive")
            result.interactive = (value - double(started)) / 1e9;
        else if (parts[0] == "rss")
            result.rss = value;
        else
            continue;
        ++seen;
    }
    return seen == 3 ? std::optional(result) : std::nullopt;
}

// A data folder as the program leaves it in local mode with the heavy user's profile chosen,
// made once per run: its database is the generated workspace, its key in the keyring.
std::optional<QString> workspaceDataDir()
{
    static const std::optional<QString> prepared = []() -> std::optional<QString> {
        const QString dir = bench::scratchDir(QStringLiteral("startup"));
        const QString database = LocalWorkspace::databasePath(dir);
        QDir().mkpath(QFileInfo(database).path());
        if (!QFile::copy(bench::workspacePath(), database))
            return std::nullopt;
        QFile settings(QDir(dir).filePath(QStringLiteral("settings.json")));
        if (!settings.open(QIODevice::WriteOnly))
            return std::nullopt;
        Json values = Json::object();
        values["last_mode"] = "local";
        values["last_local_profile"] = bench::me.toStdString();
        settings.write(QByteArray::fromStdString(values.dump()));
        try {
            KeychainStore keychain;
            QCoro::waitFor(keychain.write(QStringLiteral("dbkey.") + LocalWorkspace::keyName(), bench::databaseKey()));
        } catch (...) {
            return std::nullopt;
        }
        return dir;
    }();
    return prepared;
}

void measure(benchmark::State &state, const QString &probe, const QStringList &arguments)
{
    double interactive = 0;
    double rss = 0;
    for (auto _ : state) {
        const std::optional<Launch> run = launch(probe, arguments);
        if (!run) {
            state.SkipWithError("the probe did not report its frames (needs a display)");
            return;
        }
        state.SetIterationTime(run->firstFrame);
        interactive += run->interactive;
        rss += run->rss;
    }
    state.counters["interactive_s"] = benchmark::Counter(interactive, benchmark::Counter::kAvgIterations);
    state.counters["rss_MiB"] = benchmark::Counter(rss / (1 << 20), benchmark::Counter::kAvgIterations);
}

void startFloor(benchmark::State &state)
{
    measure(state, QStringLiteral("startup_probe_floor"), {});
}

void startVarnel(benchmark::State &state)
{
    const std::optional<QString> dir = workspaceDataDir();
    if (!dir) {
        state.SkipWithError("no data folder (needs the keyring of scripts/with-keyring)");
        return;
    }
    measure(state, QStringLiteral("startup_probe_varnel"), {*dir});
}

BENCHMARK(startFloor)->Name("startup/floor")->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(startVarnel)->Name("startup/varnel")->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
