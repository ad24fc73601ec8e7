// SPDX-License-Identifier: GPL-3.0-or-later
// The chat view over the heavy workspace's long group chat: the first page of a freshly opened
// chat, a page of older messages into the model, one incoming message into the model, and the
// frame times of flicking through thousands of rows (a probe process with a window: run under
// xvfb-run).
#include "probe_counters.h"
#include "workspace.h"

#include "core/time.h"
#include "data/database.h"
#include "repo/local_repository.h"
#include "repo/local_workspace.h"
#include "ui/chat/chat_view_state.h"
#include "ui/chat/composer_state.h"
#include "ui/chat/message_list_model.h"
#include "ui/chat/view_timer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>

namespace {

// A copy of the generated workspace, so that marking the chat read changes nothing shared.
struct Opened
{
    Opened()
    {
        const QString path = QDir(bench::scratchDir(QStringLiteral("chat_view"))).filePath(QStringLiteral("ws.db"));
        QFile::copy(bench::workspacePath(), path);
        workspace = std::make_unique<LocalWorkspace>(AppDatabase::open(path, bench::databaseKey()),
                                                     bench::scratchDir(QStringLiteral("chat_view_files")));
        repo = std::make_unique<LocalDemoRepository>(*workspace, bench::me);
    }
    std::unique_ptr<LocalWorkspace> workspace;
    std::unique_ptr<LocalDemoRepository> repo;
};

Opened &opened()
{
    static Opened instance;
    return instance;
}

std::unique_ptr<ChatViewState> openChat()
{
    auto view = std::make_unique<ChatViewState>(*opened().repo, bench::chatId(0), nullptr, Clock::system(),
                                                ViewTimerFactory::qt());
    view->start();
    // The local store answers at once, but wait as a view would.
    while (view->loading())
        QCoreApplication::processEvents();
    return view;
}

void firstPage(benchmark::State &state)
{
    // The workspace's copy and its first opening are not the chat's.
    opened();
    for (auto _ : state) {
        auto view = openChat();
        benchmark::DoNotOptimize(view->messages()->rowCount());
        state.PauseTiming();
        view.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(openChat()->messages()->rowCount());
}
BENCHMARK(firstPage)->Name("chat_view/open/first_page")->Unit(benchmark::kMillisecond);

// The window as the state has it: the newest n of the chat, oldest first.
QList<Message> newest(int n)
{
    return QCoro::waitFor(opened().repo->loadMessages(bench::chatId(0), n));
}

MessageListContext contextOf(const ChatViewState &view)
{
    return {.meId = bench::me, .isGroup = true, .users = &view.users(), .refs = &view.refs()};
}

// The model's part of paging back: a page of 50 older rows added at the far end of n rows shown
// (the flick pages back from thousands of rows).
void olderPageIntoModel(benchmark::State &state)
{
    auto view = openChat();
    const int shown = int(state.range(0));
    const QList<Message> grown = newest(shown + int(ChatViewState::pageSize));
    // A small workspace's chat may hold fewer.
    const qsizetype pageRows = std::min<qsizetype>(ChatViewState::pageSize, grown.size() / 2);
    const QList<Message> page = grown.first(pageRows);
    const QList<Message> window = grown.sliced(pageRows);
    // One model throughout, as the list keeps its own while it pages.
    MessageListModel model;
    for (auto _ : state) {
        state.PauseTiming();
        model.apply(window, contextOf(*view));
        state.ResumeTiming();
        model.appendOlder(page, contextOf(*view));
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(olderPageIntoModel)->Name("chat_view/older_page/model")->Unit(benchmark::kMicrosecond)->Arg(50)->Arg(5000);

// A whole window applied again after an event, n rows shown and one more arrived: every row is
// compared.
void windowReloadIntoModel(benchmark::State &state)
{
    auto view = openChat();
    const int shown = int(state.range(0));
    const QList<Message> grown = newest(shown + 1);
    const QList<Message> window = grown.first(std::max<qsizetype>(0, grown.size() - 1));
    MessageListModel model;
    for (auto _ : state) {
        state.PauseTiming();
        model.apply(window, contextOf(*view));
        state.ResumeTiming();
        model.apply(grown, contextOf(*view));
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(windowReloadIntoModel)->Name("chat_view/window_reload/model")->Unit(benchmark::kMicrosecond)->Arg(5000);

// The whole of it: the page asked for, then the newest 100 reloaded and applied.
void olderPageLoaded(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto view = openChat();
        state.ResumeTiming();
        QCoro::waitFor(view->loadOlder());
        benchmark::DoNotOptimize(view->messages()->rowCount());
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(olderPageLoaded)->Name("chat_view/older_page/load_and_model")->Unit(benchmark::kMillisecond);

// The same from a long window (it grows by a page each time): the grown window is read on the
// store's worker, so the CPU time, the UI thread's, leaves the read out and the real time has it.
void olderPageOnLongWindow(benchmark::State &state)
{
    auto view = openChat();
    while (view->messageCount() < state.range(0) && view->hasMore())
        QCoro::waitFor(view->loadOlder());
    for (auto _ : state) {
        QCoro::waitFor(view->loadOlder());
        benchmark::DoNotOptimize(view->messages()->rowCount());
    }
    state.counters["rows"] = double(view->messageCount());
}
BENCHMARK(olderPageOnLongWindow)
    ->Name("chat_view/older_page/load_and_model_long")
    ->Unit(benchmark::kMillisecond)
    ->Arg(5000)
    ->Iterations(10);

// A new message at the newest end of a 50-row window: the diff inserts one row.
void incomingIntoModel(benchmark::State &state)
{
    auto view = openChat();
    const QList<Message> before = newest(51).mid(0, 50);
    QList<Message> after = before.mid(1);
    Message incoming = before.last();
    incoming.id = QStringLiteral("incoming");
    incoming.seq += 1;
    incoming.createdAt = incoming.createdAt.addSecs(30);
    after.append(incoming);
    for (auto _ : state) {
        state.PauseTiming();
        MessageListModel model;
        model.apply(before, contextOf(*view));
        state.ResumeTiming();
        model.apply(after, contextOf(*view));
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(incomingIntoModel)->Name("chat_view/incoming/model")->Unit(benchmark::kMicrosecond);

// The reload an incoming message causes once its debounce has run: chat, window, model.
void incomingReloaded(benchmark::State &state)
{
    auto view = openChat();
    for (auto _ : state)
        QCoro::waitFor(view->reload());
}
BENCHMARK(incomingReloaded)->Name("chat_view/incoming/reload")->Unit(benchmark::kMillisecond);

// One key typed into the composer of the long chat, as the field reports it: the whole cost on
// the UI thread. The draft save waits for a pause in typing and the repository spaces the typing
// notices, so neither runs per key.
void composerKey(benchmark::State &state)
{
    auto view = openChat();
    ComposerState composer;
    composer.setChat(view.get());
    QString text;
    for (auto _ : state) {
        // A long message, then a new one.
        if (text.size() >= 400)
            text.clear();
        text += text.size() % 7 == 6 ? u' ' : QChar(char16_t(u'a' + text.size() % 26));
        const int caret = int(text.size());
        composer.inputChanged(text, caret, caret, caret);
        benchmark::DoNotOptimize(composer.hasText());
    }
    state.counters["messages"] = double(bench::scale().bigChatMessages);
}
BENCHMARK(composerKey)->Name("chat_view/composer/key")->Unit(benchmark::kMicrosecond);

// What the draft debounce runs once typing pauses: the save of a 400-character draft.
void composerDraftSave(benchmark::State &state)
{
    // Two drafts in turn: an unchanged one would be no write.
    const QString drafts[] = {QString(400, u'd'), QString(400, u'e')};
    int turn = 0;
    for (auto _ : state)
        QCoro::waitFor(opened().repo->saveDraft(bench::chatId(0), drafts[turn++ % 2]));
}
BENCHMARK(composerDraftSave)->Name("chat_view/composer/draft_save")->Unit(benchmark::kMicrosecond);

// Frame times of the probe flicking through 5,000 rows: worst and 99th percentile, in ms.
void flick(benchmark::State &state)
{
    for (auto _ : state) {
        const QString copy = QDir(bench::scratchDir(QStringLiteral("chat_flick"))).filePath(QStringLiteral("ws.db"));
        QFile::copy(bench::workspacePath(), copy);
        if (!bench::runProbe(state, QStringLiteral("chat_flick_probe"),
                             {copy, bench::databaseKey(), bench::me, bench::chatId(0),
                              QString::number(bench::scale().bigChatMessages < 5000 ? 300 : 5000)}))
            return;
    }
}
BENCHMARK(flick)->Name("chat_view/flick/frames")->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
