// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace.h"

#include "core/time.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

// Shared by every benchmark binary: "--size=tiny|full" picks the scale, the rest goes to the
// benchmark library. A Qt application exists for the code that posts to workers.
int main(int argc, char **argv)
{
    // As the program does.
    timeutil::pinLocalZone();
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--size=", 7) == 0) {
            if (!bench::selectScale(argv[i] + 7)) {
                std::fprintf(stderr, "unknown size %s (tiny or full)\n", argv[i] + 7);
                return 2;
            }
            continue;
        }
        args.push_back(argv[i]);
    }
    int count = int(args.size());
    QCoreApplication app(count, args.data());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Pooled workers that used OpenSSL must be gone before its exit handlers free what they hold
    // (bounded: a worker stuck in a call must not keep the process from ending).
    QThreadPool::globalInstance()->waitForDone(5000);
    return 0;
}
