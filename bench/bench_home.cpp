// SPDX-License-Identifier: GPL-3.0-or-later
// The home screen over the heavy workspace's chat list: the first list of a freshly opened
// profile, the UI thread's work for one incoming message, and the longest stall of the UI
// thread while a burst of messages in many chats arrives.
#include "manual_view_timers.h"
#include "workspace.h"

#include "core/time.h"
#include "data/database.h"
#include "repo/event_stream.h"
#include "repo/local_repository.h"
#include "repo/local_workspace.h"
#include "state/app_state.h"
#include "ui/chat/view_timer.h"
#include "ui/home/home_chat_list_model.h"
#include "ui/home/home_state.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>

namespace {

// A copy of the generated workspace, opened afresh when asked (a cold chat list cache).
struct Profile
{
    explicit Profile(const QString &copy)
    {
        workspace = std::make_unique<LocalWorkspace>(AppDatabase::open(copy, bench::databaseKey()),
                                                     bench::scratchDir(QStringLiteral("home_files")));
        repo = std::make_unique<LocalDemoRepository>(*workspace, bench::me);
    }
    std::unique_ptr<LocalWorkspace> workspace;
    std::unique_ptr<LocalDemoRepository> repo;
};

QString workspaceCopy()
{
    static const QString path = [] {
        const QString copy = QDir(bench::scratchDir(QStringLiteral("home"))).filePath(QStringLiteral("ws.db"));
        QFile::copy(bench::workspacePath(), copy);
        return copy;
    }();
    return path;
}

AppState &appState()
{
    static QTemporaryDir dir;
    static AppState state(AppEnvironment{.store = {}, .clock = nullptr, .dataDir = dir.path(), .online = {}});
    return state;
}

void deliver()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// From a profile just opened to its home screen with every row of the list built.
void firstList(benchmark::State &state)
{
    workspaceCopy();
    appState();
    ManualViewTimers timers;
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto profile = std::make_unique<Profile>(workspaceCopy());
        state.ResumeTiming();
        HomeState home(appState(), *profile->repo, Clock::system(), timers);
        home.setWindowWidth(1280);
        home.start();
        while (home.loading())
            QCoreApplication::processEvents();
        rows = home.chats()->rowCount();
        benchmark::DoNotOptimize(rows);
        state.PauseTiming();
        profile.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(firstList)->Name("home/first_list")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

struct Standing
{
    Standing() : profile(workspaceCopy())
    {
        home = std::make_unique<HomeState>(appState(), *profile.repo, Clock::system(), timers);
        home->setWindowWidth(1280);
        home->start();
        while (home->loading())
            QCoreApplication::processEvents();
    }
    // The message is sent outside the timing; what it sets off on the UI thread is timed.
    void sendTo(int chat)
    {
        profile.repo->sendTextSync(bench::chatId(chat), QStringLiteral("ping"));
    }
    Profile profile;
    ManualViewTimers timers;
    std::unique_ptr<HomeState> home;
};

// Runs what is posted, one turn of the event loop at a time, and returns the longest turn.
double longestTurnMs()
{
    double worst = 0;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer clock;
        clock.start();
        QCoreApplication::processEvents();
        worst = std::max(worst, double(clock.nsecsElapsed()) / 1e6);
    }
    return worst;
}

// The steps after one message: its events, the debounced refresh of its row, then, once
// quiet, the reconciling reload. Each benchmark times its own step and pauses for the others.
enum class Step { refresh, reconcile };

void oneMessage(benchmark::State &state, Standing &standing, int &chat, Step timed)
{
    state.PauseTiming();
    chat = chat % (bench::scale().chats - 1) + 1;
    standing.sendTo(chat);
    if (timed == Step::refresh)
        state.ResumeTiming();
    deliver();
    standing.timers.advance(HomeState::reloadDebounceMs);
    deliver();
    if (timed == Step::refresh)
        state.PauseTiming();
    else
        state.ResumeTiming();
    standing.timers.advance(HomeState::reconcileDelayMs);
    deliver();
    if (timed == Step::refresh)
        state.ResumeTiming();
}

// One message in a chat far down the list: the row brought up to date and moved to the top.
void incomingMessage(benchmark::State &state)
{
    Standing standing;
    int chat = 1;
    for (auto _ : state)
        oneMessage(state, standing, chat, Step::refresh);
    // Below the pinned chats, if any: the place a new message gives.
    state.counters["row_after"] = standing.home->chats()->rowOf(bench::chatId(chat));
}
BENCHMARK(incomingMessage)->Name("home/incoming/ui_thread")->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole list reloaded once events have been quiet, after one message.
void reconcile(benchmark::State &state)
{
    Standing standing;
    int chat = 1;
    for (auto _ : state)
        oneMessage(state, standing, chat, Step::reconcile);
}
BENCHMARK(reconcile)->Name("home/incoming/reconcile")->Unit(benchmark::kMillisecond)->UseRealTime();

// 100 messages in 50 chats within a second, 10 ms apart, then quiet: the longest single turn
// of the UI thread (delivering what came, a timer's run, one chat's refresh, the reconciling
// reload) is the stall the user would feel.
void burst(benchmark::State &state)
{
    Standing standing;
    double worstMs = 0;
    for (auto _ : state) {
        double stepWorst = 0;
        const auto timed = [&](const std::function<void()> &step) {
            QElapsedTimer clock;
            clock.start();
            step();
            stepWorst = std::max(stepWorst, double(clock.nsecsElapsed()) / 1e6);
        };
        const int chats = std::min(50, bench::scale().chats - 1);
        for (int i = 0; i < 100; ++i) {
            standing.sendTo(1 + (i * 7) % chats);
            timed([&] {
                QCoreApplication::processEvents();
                standing.timers.advance(10);
            });
            stepWorst = std::max(stepWorst, longestTurnMs());
        }
        timed([&] { standing.timers.advance(HomeState::reloadDebounceMs); });
        stepWorst = std::max(stepWorst, longestTurnMs());
        timed([&] { standing.timers.advance(HomeState::reconcileDelayMs); });
        stepWorst = std::max(stepWorst, longestTurnMs());
        worstMs = std::max(worstMs, stepWorst);
        state.SetIterationTime(stepWorst / 1000.0);
    }
    state.counters["worst_step_ms"] = worstMs;
}
BENCHMARK(burst)->Name("home/burst/worst_step")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
