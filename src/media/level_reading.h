// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

typedef struct _GstMessage GstMessage;
typedef struct _GstStructure GstStructure;

namespace media {

// The input level of one `level` interval: the highest channel's peak in dBFS. Peak, not RMS:
// a sine at -25 dBFS peak reads -25 here and about -28 as RMS. Digital silence (-inf) and
// anything else not finite read as -inf, so no NaN travels on.
double levelPeakDbfs(const GstStructure *level);
// The structure of a `level` element's message, or null for any other message.
const GstStructure *levelStructure(GstMessage *message);

} // namespace media
