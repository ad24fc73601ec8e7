// SPDX-License-Identifier: GPL-3.0-or-later
// The privacy, folder and data pages' heavy steps as the UI thread lives them: setting and
// checking a PIN, a backup of the benchmark workspace made and restored, each with the longest
// time the UI thread could not run a timer meanwhile (stall_ms); and the settings pages' first
// frames and the folder editor's list in the real window (a probe process: run under xvfb-run).
#include "peak_memory.h"
#include "probe_counters.h"
#include "workspace.h"

#include "data/backup.h"
#include "data/database.h"
#include "security/memory_store.h"
#include "state/app_state.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

const QString kPassword = QStringLiteral("correct horse battery");
const QString kProbe = QStringLiteral("settings_first_frame_probe");

// The longest gap between the ticks of a 1 ms timer on the UI thread while the task that `start`
// makes runs, in ms. Made inside: a task runs eagerly up to its first wait, and that part counts.
template<typename Start>
double longestStall(Start start)
{
    QElapsedTimer sinceTick;
    double longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.start();
    });
    ticker.start();
    sinceTick.start();
    QCoro::waitFor(start());
    // The stretch from the last tick to the end counts too.
    return std::max(longest, double(sinceTick.nsecsElapsed()) / 1e6);
}

// The longest stall and the largest rise of the resident set over the runs of one benchmark.
struct HeavyRuns
{
    template<typename Start>
    void measure(Start start)
    {
        bench::resetPeakRss();
        const int64_t before = bench::currentRss();
        worstStall = std::max(worstStall, longestStall(start));
        peakExtra = std::max(peakExtra, bench::peakRss() - before);
    }
    void report(benchmark::State &state) const
    {
        state.counters["stall_ms"] = benchmark::Counter(worstStall);
        // Above what the program held before, the backup's own bytes included.
        state.counters["peak_extra_MiB"] = double(peakExtra) / double(1 << 20);
    }

    double worstStall = 0;
    int64_t peakExtra = 0;
};

struct LockedApp
{
    QTemporaryDir dir;
    AppState state{AppEnvironment{.store = std::make_shared<MemoryStore>(), .clock = nullptr, .dataDir = dir.path(), .online = {}}};
};

LockedApp &lockedApp()
{
    static LockedApp shared;
    static const bool started = (QCoro::waitFor(shared.state.init()), true);
    (void)started;
    return shared;
}

void reportStall(benchmark::State &state, double worst)
{
    state.counters["stall_ms"] = benchmark::Counter(worst);
}

void pinSet(benchmark::State &state)
{
    LockedApp &app = lockedApp();
    double worst = 0;
    for (auto _ : state)
        worst = std::max(worst, longestStall([&] { return app.state.setPin(QStringLiteral("2468")); }));
    reportStall(state, worst);
}
BENCHMARK(pinSet)->Name("security/pin/set")->Unit(benchmark::kMillisecond)->UseRealTime();

void pinCheck(benchmark::State &state)
{
    LockedApp &app = lockedApp();
    QCoro::waitFor(app.state.setPin(QStringLiteral("2468")));
    double worst = 0;
    for (auto _ : state)
        worst = std::max(worst, longestStall([&] { return app.state.unlock(QStringLiteral("2468")); }));
    reportStall(state, worst);
}
BENCHMARK(pinCheck)->Name("security/pin/check")->Unit(benchmark::kMillisecond)->UseRealTime();

void backupExport(benchmark::State &state)
{
    const std::unique_ptr<AppDatabase> db = bench::openWorkspace();
    HeavyRuns runs;
    int64_t size = 0;
    for (auto _ : state) {
        QByteArray file;
        const auto make = [](AppDatabase &from, QByteArray &into) -> QCoro::Task<void> {
            into = co_await Backup::create(from, kPassword);
        };
        runs.measure([&] { return make(*db, file); });
        size = file.size();
    }
    runs.report(state);
    state.counters["file_MiB"] = double(size) / double(1 << 20);
}
BENCHMARK(backupExport)->Name("security/backup/export")->Unit(benchmark::kMillisecond)->UseRealTime();

void backupRestore(benchmark::State &state)
{
    const QByteArray file = [] {
        const std::unique_ptr<AppDatabase> db = bench::openWorkspace();
        return QCoro::waitFor(Backup::create(*db, kPassword));
    }();
    const QString dir = bench::scratchDir(QStringLiteral("security_restore"));
    const std::unique_ptr<AppDatabase> target =
        AppDatabase::open(QDir(dir).filePath(QStringLiteral("target.db")), bench::databaseKey());
    HeavyRuns runs;
    for (auto _ : state)
        runs.measure([&] { return Backup::restore(*target, file, kPassword, QDir(dir).filePath(QStringLiteral("files"))); });
    runs.report(state);
}
BENCHMARK(backupRestore)->Name("security/backup/restore")->Unit(benchmark::kMillisecond)->UseRealTime();

bool tiny()
{
    return bench::scale().chats < 1000;
}

// First frames per page of a local profile, the folder editor's list and scroll, the theme and
// language redraws.
void pagesInWindow(benchmark::State &state)
{
    for (auto _ : state)
        bench::runProbe(state, kProbe, {QString::number(tiny() ? 60 : 2000), QString::number(tiny() ? 1 : 7)});
}
BENCHMARK(pagesInWindow)->Name("security/pages/local")->Unit(benchmark::kSecond)->Iterations(1);

// The hub of fifteen online accounts, the privacy page with the server's part, the devices.
void onlinePagesInWindow(benchmark::State &state)
{
    for (auto _ : state)
        bench::runProbe(state, kProbe, {QStringLiteral("online"), QString::number(tiny() ? 1 : 7)});
}
BENCHMARK(onlinePagesInWindow)->Name("security/pages/online")->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
