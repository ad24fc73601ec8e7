// SPDX-License-Identifier: GPL-3.0-or-later
// The chat list, a long chat's pages, search and ingestion, over the heavy workspace.
#include "interleaved.h"
#include "workspace.h"

#include "core/errors.h"
#include "data/chat_store.h"
#include "data/database.h"
#include "data/search_index.h"
#include "data/slice_readers.h"

#include <QFile>

#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include <iterator>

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

// The list as a store keeps it between calls; listChatsFirst times its first reading.
void listChats(benchmark::State &state)
{
    ChatStore &store = workspace().store;
    benchmark::DoNotOptimize(store.listChats(bench::me));
    for (auto _ : state)
        benchmark::DoNotOptimize(store.listChats(bench::me));
    state.counters["chats"] = double(store.listChats(bench::me).size());
}
// Several rounds, so that the median and the spread show through a shared machine's noise.
BENCHMARK(listChats)->Name("store/listChats")->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

// The list again after one chat changed: a reaction on its last message, taken back untimed,
// so that the workspace stays as it was.
void listChatsOneChanged(benchmark::State &state)
{
    ChatStore &store = workspace().store;
    const QList<Chat> chats = store.listChats(bench::me);
    int next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const Chat &chat = chats[next++ % chats.size()];
        const QString messageId = chat.lastMessage ? chat.lastMessage->id : QString();
        const QString emoji = QStringLiteral("\u2728");
        if (chat.lastMessage)
            store.toggleReaction(messageId, bench::me, emoji);
        state.ResumeTiming();
        benchmark::DoNotOptimize(store.listChats(bench::me));
        state.PauseTiming();
        if (chat.lastMessage)
            store.toggleReaction(messageId, bench::me, emoji);
        state.ResumeTiming();
    }
}
BENCHMARK(listChatsOneChanged)->Name("store/listChats/oneChanged")->Unit(benchmark::kMillisecond);

// The first list of a store, which reads every chat: alone on the store's connection (0), and
// in slices at once over helper connections on one snapshot of the file, as the program's
// reader thread does (1).
void listChatsFirst(benchmark::State &state)
{
    AppDatabase &db = *workspace().db;
    static const auto readers =
        std::make_shared<SliceReaders>(db.attacher(), SliceReaders::helpersForThisMachine());
    const bool sliced = state.range(0) == 1;
    for (auto _ : state) {
        auto store = std::make_unique<ChatStore>(db);
        if (sliced)
            store->readWholeListsWith(readers);
        benchmark::DoNotOptimize(store->listChats(bench::me));
        // The program keeps the list and frees it elsewhere. Its first list meets cold page
        // caches (a fresh connection, or any commit since the last read), as the helpers' are.
        state.PauseTiming();
        store.reset();
        if (state.range(1) == 1)
            sqlite3_db_release_memory(db.db());
        state.ResumeTiming();
    }
    state.counters["slices"] = sliced ? readers->slices() : 1;
}
BENCHMARK(listChatsFirst)
    ->Name("store/listChats/first")
    ->ArgNames({"sliced", "cold"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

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

// Needles of every kind: a word in about one message in seven, the rare word, absent texts,
// one and two characters, LIKE's own characters, and texts beyond ASCII.
struct Needle
{
    const char *label;
    const char *text;
};
const Needle kNeedles[] = {
    {"common", "meeting"},  {"rare", "zephyr"},     {"absent", "qqxqq"},       {"oneChar", "e"},
    {"twoChars", "ou"},     {"percent", "50%"},     {"underscore", "a_b"},     {"cyrillic", "спасибо"},
    {"sharpS", "straße"},   {"accent", "café"},     {"cjkTwo", "日本"},        {"phrase", "the meeting"},
};

// Every needle over all chats (range 0 false) or inside the 200,000-message chat.
void search(benchmark::State &state)
{
    ChatStore &store = workspace().store;
    const Needle &needle = kNeedles[state.range(0)];
    const std::optional<QString> chat = state.range(1) ? std::optional(bench::chatId(0)) : std::nullopt;
    const QString query = QString::fromUtf8(needle.text);
    for (auto _ : state)
        benchmark::DoNotOptimize(store.searchMessages(bench::me, query, chat));
    state.SetLabel(std::string(needle.label) + (chat ? " in one chat" : " in all chats"));
    state.counters["hits"] = double(store.searchMessages(bench::me, query, chat).size());
}
BENCHMARK(search)
    ->Name("store/searchMessages")
    ->ArgsProduct({benchmark::CreateDenseRange(0, int(std::size(kNeedles)) - 1, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond);

// Messages stored one by one, as they arrive, into the heavy workspace with and without the
// index keeping up (its frontier moved aside, which pauses the triggers); each round is rolled
// back, so the workspace stays as it is.
class Ingestion
{
public:
    static constexpr int kMessages = 2000;

    explicit Ingestion(AppDatabase &db) : _db(db), _store(db) { }

    void run(bool indexed)
    {
        _db.exec("BEGIN IMMEDIATE");
        try {
            if (!indexed)
                _db.exec("UPDATE message_search_state SET indexed_through = 0");
            for (int i = 0; i < kMessages; ++i, ++_next) {
                _store.insertMessage(Message{
                    .id = QStringLiteral("ingest%1").arg(_next),
                    .chatId = bench::chatId(1),
                    .seq = 10'000'000 + _next,
                    .senderId = bench::me,
                    .text = QStringLiteral("arriving message %1 about the meeting tomorrow, see you at the office").arg(_next),
                    .createdAt = QDateTime::currentDateTimeUtc(),
                });
            }
        } catch (...) {
            _db.exec("ROLLBACK");
            throw;
        }
        _db.exec("ROLLBACK");
    }

private:
    AppDatabase &_db;
    ChatStore _store;
    int64_t _next = 0;
};

void ingestion(benchmark::State &state)
{
    Ingestion ingest(*workspace().db);
    bench::interleaved(state, [&] { ingest.run(true); }, [&] { ingest.run(false); });
    state.counters["msg_per_s"] = benchmark::Counter(double(state.iterations()) * Ingestion::kMessages,
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(ingestion)->Name("store/ingestion/withIndex")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);

// The share of the file that the index takes: its blocks (nearly all of it) against the pages.
void indexShare(benchmark::State &state)
{
    AppDatabase &db = *workspace().db;
    double share = 0;
    for (auto _ : state) {
        Statement sizes = db.prepare(QStringLiteral(
            "SELECT (SELECT sum(length(block)) FROM message_search_data), "
            "(SELECT page_count FROM pragma_page_count) * (SELECT page_size FROM pragma_page_size)"));
        sizes.next();
        share = double(sizes.int64(0)) / double(sizes.int64(1));
        state.counters["file_MiB"] = double(sizes.int64(1)) / double(1 << 20);
        sizes.reset();
    }
    state.counters["index_share"] = share;
}
BENCHMARK(indexShare)->Name("store/searchIndex/share")->Unit(benchmark::kMillisecond)->Iterations(1);

// The first open of a file from before the index: the build must run after open returns.
void openWithoutIndex(benchmark::State &state)
{
    const QString path = bench::scratchDir(QStringLiteral("open-without-index")) + QStringLiteral("/workspace.db");
    if (!QFile::copy(bench::workspacePath(), path))
        state.SkipWithError("cannot copy the workspace");
    const auto dropIndex = [&path] {
        auto db = AppDatabase::attach(path, bench::databaseKey());
        db->exec("PRAGMA secure_delete = OFF");
        db->exec("DROP TRIGGER IF EXISTS message_search_insert; DROP TRIGGER IF EXISTS message_search_delete; "
                 "DROP TRIGGER IF EXISTS message_search_update; DROP TABLE IF EXISTS message_search; "
                 "DROP TABLE IF EXISTS message_search_state; DROP INDEX IF EXISTS messages_created;");
        db->close();
    };
    dropIndex();
    for (auto _ : state) {
        auto db = AppDatabase::open(path, bench::databaseKey());
        state.PauseTiming();
        db->close();
        dropIndex();
        state.ResumeTiming();
    }
}
BENCHMARK(openWithoutIndex)->Name("open/AppDatabase::open/withoutIndex")->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
