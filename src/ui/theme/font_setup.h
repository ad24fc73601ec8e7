// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The application font with colour emoji behind it, the same on every system.
void installFonts();
