// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRgb>

// Every tone (0 black … 100 white) of one hue and chroma.
struct TonalPalette
{
    double hue = 0;
    double chroma = 0;

    QRgb tone(double tone) const;
};
