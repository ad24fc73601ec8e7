// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QProcess;

// The platform's settings for a detached installer process (see the _win and _linux files).
void prepareDetachedLaunch(QProcess &process);
