// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace bench {

// The resident-set high-water mark of this process, in bytes; 0 when the system does not say.
int64_t peakRss();
int64_t currentRss();
// Lowers the high-water mark to the current resident size, so the next peak is measured from here.
// False when the system does not allow it.
bool resetPeakRss();

} // namespace bench
