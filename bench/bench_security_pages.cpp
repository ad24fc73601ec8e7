// SPDX-License-Identifier: GPL-3.0-or-later
// The privacy, folder and data pages' heavy steps as the UI thread lives them: setting and
// checking a PIN, a backup of the benchmark workspace made and restored, each with the longest
// time the UI thread could not run a timer meanwhile (stall_ms), the thread's own CPU time in that
// gap (stall_cpu_ms) and its most CPU between two ticks (busiest_ms); and the settings pages' first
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
#include <ctime>

namespace {

const QString kPassword = QStringLiteral("correct horse battery");
const QString kProbe = QStringLiteral("settings_first_frame_probe");

// The UI thread's own CPU time, in ns.
int64_t threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// How long the UI thread could not run a 1 ms timer: the longest gap between its ticks, and how
// much of that gap the thread itself spent running. A gap the thread spent off the CPU (the
// machine not running it) is the system's; one it spent running is work that held the window.
struct Stall
{
    double wallMs = 0;
    double cpuMs = 0;
    // The most CPU the thread spent between two ticks, whatever their gap.
    double busiestMs = 0;

    void add(double wall, double cpu)
    {
        if (wall > wallMs) {
            wallMs = wall;
            cpuMs = cpu;
        }
        busiestMs = std::max(busiestMs, cpu);
    }
    void add(const Stall &other)
    {
        add(other.wallMs, other.cpuMs);
        busiestMs = std::max(busiestMs, other.busiestMs);
    }
    void report(benchmark::State &state) const
    {
        state.counters["stall_ms"] = benchmark::Counter(wallMs);
        state.counters["stall_cpu_ms"] = benchmark::Counter(cpuMs);
        state.counters["busiest_ms"] = benchmark::Counter(busiestMs);
    }
};

// The longest stall while the task that `start` makes runs. Made inside: a task runs eagerly up
// to its first wait, and that part counts.
template<typename Start>
Stall longestStall(Start start)
{
    QElapsedTimer sinceTick;
    int64_t cpuAtTick = 0;
    Stall longest;
    const auto tick = [&] {
        const int64_t cpu = threadCpuNs();
        longest.add(double(sinceTick.nsecsElapsed()) / 1e6, double(cpu - cpuAtTick) / 1e6);
        sinceTick.start();
        cpuAtTick = cpu;
    };
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, tick);
    ticker.start();
    sinceTick.start();
    cpuAtTick = threadCpuNs();
    QCoro::waitFor(start());
    // The stretch from the last tick to the end counts too.
    tick();
    return longest;
}

// The longest stall and the largest rise of the resident set over the runs of one benchmark.
struct HeavyRuns
{
    template<typename Start>
    void measure(Start start)
    {
        bench::resetPeakRss();
        const int64_t before = bench::currentRss();
        worst.add(longestStall(start));
        peakExtra = std::max(peakExtra, bench::peakRss() - before);
    }
    void report(benchmark::State &state) const
    {
        worst.report(state);
        // Above what the program held before, the backup's own bytes included.
        state.counters["peak_extra_MiB"] = double(peakExtra) / double(1 << 20);
    }

    Stall worst;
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

void pinSet(benchmark::State &state)
{
    LockedApp &app = lockedApp();
    Stall worst;
    for (auto _ : state)
        worst.add(longestStall([&] { return app.state.setPin(QStringLiteral("2468")); }));
    worst.report(state);
}
BENCHMARK(pinSet)->Name("security/pin/set")->Unit(benchmark::kMillisecond)->UseRealTime();

void pinCheck(benchmark::State &state)
{
    LockedApp &app = lockedApp();
    QCoro::waitFor(app.state.setPin(QStringLiteral("2468")));
    Stall worst;
    for (auto _ : state)
        worst.add(longestStall([&] { return app.state.unlock(QStringLiteral("2468")); }));
    worst.report(state);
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
