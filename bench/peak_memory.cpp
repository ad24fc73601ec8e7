// SPDX-License-Identifier: GPL-3.0-or-later
#include "peak_memory.h"

#include <fstream>
#include <string>

namespace {

int64_t statusField(const char *name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The colon makes the whole field name match, not just the start of a longer one.
    const std::string prefix = std::string(name) + ":";
    while (std::getline(status, line)) {
        // stoll skips the padding and stops at the unit: "2048 kB" gives 2097152.
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::stoll(line.substr(prefix.size())) * 1024; // the field is in kB
    }
    return 0;
}

} // namespace

int64_t bench::peakRss()
{
    return statusField("VmHWM");
}

int64_t bench::currentRss()
{
    return statusField("VmRSS");
}

bool bench::resetPeakRss()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    // Without the flush the write could still be buffered, and a refusal would not show in the
    // returned state.
    clear.flush();
    return bool(clear);
}
