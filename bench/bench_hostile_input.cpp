// SPDX-License-Identifier: GPL-3.0-or-later
// Outside input made to be slow: each row at two sizes ten times apart, so that the time per
// item shows whether the work grows linearly.
#include "core/json.h"
#include "core/paths.h"
#include "data/models.h"

#include <benchmark/benchmark.h>

namespace {

// One object with as many keys: a peer's payload or a server answer.
void manyKeys(benchmark::State &state)
{
    const int64_t keys = state.range(0);
    QByteArray text = "{";
    for (int64_t i = 0; i < keys; ++i)
        text += "\"key" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ',';
    text += "\"last\":0}";
    for (auto _ : state)
        benchmark::DoNotOptimize(json::parse(text).size());
    state.SetItemsProcessed(state.iterations() * keys);
    state.counters["text_KiB"] = double(text.size()) / 1024.0;
}
BENCHMARK(manyKeys)->Name("hostile/jsonKeys")->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// An attachment name from a peer cut to what a file system takes, with the limits of the
// received attachments' files.
void longFileName(benchmark::State &state)
{
    const int64_t length = state.range(0);
    const QString name = QString(length, u'ж') + QStringLiteral(".jpg");
    for (auto _ : state)
        benchmark::DoNotOptimize(paths::fitFileName(name, 120, 200, 16).size());
    state.SetItemsProcessed(state.iterations() * length);
}
BENCHMARK(longFileName)->Name("hostile/fileNameCut")->Arg(300'000)->Arg(3'000'000)->Unit(benchmark::kMillisecond);

// A chat folder in settings.json with as many chat ids, every one of them twice.
void folderChats(benchmark::State &state)
{
    const int64_t ids = state.range(0);
    Json chats = Json::array();
    for (int64_t i = 0; i < 2 * ids; ++i)
        chats.push_back("chat-" + std::to_string(i % ids));
    Json folder = Json::object();
    folder["id"] = "f1";
    folder["chats"] = std::move(chats);
    for (auto _ : state)
        benchmark::DoNotOptimize(ChatFolder::fromJson(folder).chatIds.size());
    state.SetItemsProcessed(state.iterations() * ids);
}
BENCHMARK(folderChats)->Name("hostile/folderChatIds")->Arg(6'000)->Arg(60'000)->Unit(benchmark::kMillisecond);

} // namespace
