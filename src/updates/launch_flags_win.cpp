// SPDX-License-Identifier: GPL-3.0-or-later
#include "updates/launch_flags.h"

#include <QProcess>

#include <windows.h>

void prepareDetachedLaunch(QProcess &process)
{
    // No console window flashing up for PowerShell, and out of any job object the program runs
    // in: closing the job with the program must not kill the installer.
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *arguments) {
        arguments->flags &= ~DWORD(CREATE_NEW_CONSOLE);
        arguments->flags |= CREATE_NO_WINDOW | CREATE_BREAKAWAY_FROM_JOB;
    });
}
