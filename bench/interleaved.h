// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <benchmark/benchmark.h>

#include <functional>

namespace bench {

// A subject against its baseline on a shared machine: each iteration of the benchmark times one
// run of each, in alternating order, so that a load that comes and goes falls on both alike.
// Reports the subject's time as the benchmark's time, and as counters the baseline's median
// time and the median, lowest and highest of the per-round ratios (subject / baseline).
void interleaved(benchmark::State &state, const std::function<void()> &subject,
                 const std::function<void()> &baseline);

} // namespace bench
