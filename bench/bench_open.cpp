// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the heavy workspace as the program does at start: keying, pragmas, migration check.
#include "workspace.h"

#include "data/database.h"

#include <benchmark/benchmark.h>

namespace {

void openWorkspace(benchmark::State &state)
{
    const QString path = bench::workspacePath();
    for (auto _ : state) {
        auto db = AppDatabase::open(path, bench::databaseKey());
        db->close();
    }
}
BENCHMARK(openWorkspace)->Name("open/AppDatabase::open")->Unit(benchmark::kMillisecond);

} // namespace
