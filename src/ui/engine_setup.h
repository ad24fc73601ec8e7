// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QQmlEngine;

// What every engine that shows our views needs: the module's import path, the icon painter and,
// for every window made after it, text drawn in the system's own glyphs.
void setUpEngine(QQmlEngine &engine);
