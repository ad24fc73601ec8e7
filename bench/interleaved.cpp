// SPDX-License-Identifier: GPL-3.0-or-later
#include "interleaved.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

double secondsOf(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Sorts its own copy, so the caller's rounds keep their order. An even count averages the two
// middle values: 1, 2, 4, 9 gives 3. The values must not be empty, since n / 2 - 1 would wrap
// around.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

void bench::interleaved(benchmark::State &state, const std::function<void()> &subject,
                        const std::function<void()> &baseline)
{
    std::vector<double> baselines;
    std::vector<double> ratios;
    bool subjectFirst = true;
    for (auto _ : state) {
        double s = 0;
        double b = 0;
        if (subjectFirst) {
            s = secondsOf(subject);
            b = secondsOf(baseline);
        } else {
            b = secondsOf(baseline);
            s = secondsOf(subject);
        }
        subjectFirst = !subjectFirst;
        // Google Benchmark uses this time only when the benchmark is registered with
        // UseManualTime.
        state.SetIterationTime(s);
        baselines.push_back(b);
        ratios.push_back(s / b);
    }
    // median() and the dereferenced minimum and maximum below need at least one round.
    if (ratios.empty())
        return;
    state.counters["baseline_ms"] = median(baselines) * 1e3;
    // The median of the ratios, not the ratio of the medians, so each subject run is weighed
    // against its neighbouring baseline.
    state.counters["ratio"] = median(ratios);
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["rounds"] = double(ratios.size());
}
