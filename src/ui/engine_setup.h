// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QQmlEngine;

// What every engine that shows our views needs, called before its first window: the module's
// import path, the icon painter, the scene graph, the controls' style and text drawn in the
// system's own glyphs.
void setUpEngine(QQmlEngine &engine);
