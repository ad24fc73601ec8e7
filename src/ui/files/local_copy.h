// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/files/platform_file.h"

#include <QCoro/QCoroTask>
#include <QString>

struct LocalCopy
{
    QString path;
    // A copy in a new "vr_pick_" folder, made because the file had no local path.
    bool temporary = false;
};

// The picked file's local path, or a copy of its content under its own name in a new "vr_pick_"
// folder. Throws FileError when the content cannot be read or written.
QCoro::Task<LocalCopy> localCopyOf(PlatformFilePtr file);
