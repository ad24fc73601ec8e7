// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QQmlEngine;

// What every engine that shows our views needs: the module's import path and the icon painter.
void setUpEngine(QQmlEngine &engine);
