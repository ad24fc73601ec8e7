// SPDX-License-Identifier: GPL-3.0-or-later
// The chat settings page's writes as the UI thread runs them: an accent dot tapped (settings in
// memory, the saved file, the theme's new scheme and chat palette), a theme switched, and a
// slider step of the text size, each with its save.
#include "workspace.h"

#include "state/app_state.h"
#include "ui/settings/appearance_state.h"
#include "ui/theme/system_appearance.h"
#include "ui/theme/theme.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

struct Page
{
    QTemporaryDir dir;
    AppState state{AppEnvironment{.store = {}, .clock = nullptr, .dataDir = dir.path(), .online = {}}};
    SystemAppearance system{SystemAppearance::Source::none};
    Theme theme{&state, system};
    AppearanceState page{state, [] { return noPick(); }};

    static QCoro::Task<std::optional<QString>> noPick() { co_return std::nullopt; }
};

Page &page()
{
    static Page shared;
    static const bool started = (QCoro::waitFor(shared.state.init()), true);
    (void)started;
    return shared;
}

// Until the theme has announced the change: settings, save and the new colours.
template<typename Change>
void timeUntilRethemed(benchmark::State &state, Change change)
{
    Page &p = page();
    // Across repetitions too: each step must differ from the one before.
    static int round = 0;
    for (auto _ : state) {
        bool rethemed = false;
        const auto connection = QObject::connect(&p.theme, &Theme::changed, [&] { rethemed = true; });
        change(p, round++);
        // A change that moved nothing would never announce itself: give up after a while.
        for (int spin = 0; !rethemed && spin < 100000; ++spin)
            QCoreApplication::processEvents();
        if (!rethemed)
            state.SkipWithError("the theme did not change");
        QObject::disconnect(connection);
    }
}

void accentTap(benchmark::State &state)
{
    timeUntilRethemed(state, [](Page &p, int round) { p.page.chooseAccent(1 + round % 7); });
}
BENCHMARK(accentTap)->Name("appearance/accentTap")->Unit(benchmark::kMillisecond)->UseRealTime();

void themeSwitch(benchmark::State &state)
{
    timeUntilRethemed(state, [](Page &p, int round) { p.page.setTheme(round % 2 ? QStringLiteral("light") : QStringLiteral("dark")); });
}
BENCHMARK(themeSwitch)->Name("appearance/themeSwitch")->Unit(benchmark::kMillisecond)->UseRealTime();

void textScaleStep(benchmark::State &state)
{
    timeUntilRethemed(state, [](Page &p, int round) { p.page.setTextScale(round % 2 ? 1.0 : 1.1); });
}
BENCHMARK(textScaleStep)->Name("appearance/textScaleStep")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
