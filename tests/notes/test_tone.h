// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// A steady sine at -25 dBFS peak, the level whose letter is "Q". 441 Hz at 44100 Hz puts a
// sample on every crest, so the measured peak is the tone's own; the volume sits a hair above
// 10^(-25/20), since -25 dBFS exactly is the rounding boundary between "P" and "Q" and a float
// rounding of the volume would tip it either way.
inline QString toneAtMinus25DbfsPeak(bool live)
{
    return QStringLiteral("audiotestsrc is-live=%1 wave=sine freq=441 volume=0.0562342").arg(live ? u"true" : u"false");
}
