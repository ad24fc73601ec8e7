// SPDX-License-Identifier: GPL-3.0-or-later
#include "updates/launch_flags.h"

void prepareDetachedLaunch(QProcess &)
{
    // A detached process here has no console to hide and no job to leave.
}
