// SPDX-License-Identifier: GPL-3.0-or-later
#include "updates/process_launcher.h"

#include "updates/launch_flags.h"

#include <QProcess>

// Builds a QProcess from the request, lets the platform adjust its launch settings before the
// start, and returns without waiting for the program to end.
bool SystemProcessLauncher::startDetached(const LaunchRequest &request)
{
    QProcess process;
    process.setProgram(request.program);
    process.setArguments(request.arguments);
    process.setWorkingDirectory(request.workingFolder);
    prepareDetachedLaunch(process);
    return process.startDetached();
}
