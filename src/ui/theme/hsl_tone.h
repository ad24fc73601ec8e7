// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>

#include <optional>

// The colour at another HSL lightness, optionally with another saturation; both clamped to 0..1,
// hue and alpha kept.
QColor hslTone(const QColor &colour, double lightness, std::optional<double> saturation = std::nullopt);
