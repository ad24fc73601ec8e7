// SPDX-License-Identifier: GPL-3.0-or-later
// The chat list, a long chat's pages and search, over the heavy workspace.
#include "workspace.h"

#include "data/chat_store.h"
#include "data/database.h"

#include <benchmark/benchmark.h>

namespace {

struct Opened
{
    std::unique_ptr<AppDatabase> db = bench::openWorkspace();
    ChatStore store{*db};
};

Opened &workspace()
{
    static Opened opened;
    return opened;
}

void listChats(benchmark::State &state)
{
    ChatStore &store = workspace().store;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.listChats(bench::me));
    state.counters["chats"] = double(store.listChats(bench::me).size());
}
BENCHMARK(listChats)->Name("store/listChats")->Unit(benchmark::kMillisecond);

void newestPage(benchmark::State &state)
{
    ChatStore &store = workspace().store;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.listMessages(bench::chatId(0), bench::me, std::nullopt, 50));
}
BENCHMARK(newestPage)->Name("store/listMessages/newest")->Unit(benchmark::kMicrosecond);

void pageBack(benchmark::State &state)
{
    ChatStore &store = workspace().store;
    const int64_t oldestLoaded = store.listMessages(bench::chatId(0), bench::me, std::nullopt, 50).first().seq;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.listMessages(bench::chatId(0), bench::me, oldestLoaded, 50));
}
BENCHMARK(pageBack)->Name("store/listMessages/pageBack")->Unit(benchmark::kMicrosecond);

void search(benchmark::State &state)
{
    ChatStore &store = workspace().store;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.searchMessages(bench::me, bench::rareWord));
    state.counters["hits"] = double(store.searchMessages(bench::me, bench::rareWord).size());
}
BENCHMARK(search)->Name("store/searchMessages")->Unit(benchmark::kMillisecond);

// The floor for any search over the lowered text: one bare scan with the same pattern.
void searchFloor(benchmark::State &state)
{
    AppDatabase &db = *workspace().db;
    const QString pattern = QStringLiteral("%") + bench::rareWord + QStringLiteral("%");
    int64_t count = 0;
    for (auto _ : state) {
        Statement row = db.cached("SELECT count(*) FROM messages WHERE text_lower LIKE ?");
        row.bind(pattern);
        row.next();
        count = row.int64(0);
        row.reset();
    }
    state.counters["matches"] = double(count);
}
BENCHMARK(searchFloor)->Name("store/searchMessages/baseline")->Unit(benchmark::kMillisecond);

} // namespace
