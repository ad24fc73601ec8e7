// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/level_reading.h"

#include <gst/gst.h>

#include <cmath>
#include <limits>

namespace media {

// Picks `level` messages out of the bus traffic and reduces the peaks of one to a single number.
// levelPeakDbfs accepts the null that levelStructure returns for other messages and gives -inf, so
// the two can be chained without a check between them.
double levelPeakDbfs(const GstStructure *level)
{
    double highest = -std::numeric_limits<double>::infinity();
    const GValue *peaks = level ? gst_structure_get_value(level, "peak") : nullptr;
    if (!peaks || !G_VALUE_HOLDS_BOXED(peaks))
        return highest;
    // The element still posts a GValueArray, one double per channel.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const auto *channels = static_cast<const GValueArray *>(g_value_get_boxed(peaks));
    for (guint i = 0; channels && i < channels->n_values; ++i) {
        const GValue *value = &channels->values[i];
        if (!G_VALUE_HOLDS_DOUBLE(value))
            continue;
        const double db = g_value_get_double(value);
        // Values that are not finite are passed over, so channels at -inf and -12 give -12.
        if (std::isfinite(db) && db > highest)
            highest = db;
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    return highest;
}

const GstStructure *levelStructure(GstMessage *message)
{
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ELEMENT)
        return nullptr;
    const GstStructure *structure = gst_message_get_structure(message);
    return structure && gst_structure_has_name(structure, "level") ? structure : nullptr;
}

} // namespace media
