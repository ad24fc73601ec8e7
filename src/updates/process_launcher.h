// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// One program started and left running: a fixed argument list, never a shell line.
struct LaunchRequest
{
    QString program;
    QStringList arguments;
    QString workingFolder;

    bool operator==(const LaunchRequest &) const = default;
};

// Starts the installer without waiting for it; tests record the requests instead.
class ProcessLauncher
{
public:
    virtual ~ProcessLauncher() = default;
    // False when the program could not be started.
    virtual bool startDetached(const LaunchRequest &request) = 0;
};

// The operating system's: on Windows without a console window and outside the program's job,
// so that the installer outlives the program it replaces.
class SystemProcessLauncher : public ProcessLauncher
{
public:
    bool startDetached(const LaunchRequest &request) override;
};
