// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "repo/picked_file.h"

#include <QCoro/QCoroTask>
#include <QList>

// One file chosen with the attach button. A temporary one is a copy in a "vr_pick_" folder of
// its own, made because the dialog handed out content without a path.
struct PickForSending
{
    PickedFile file;
    bool temporary = false;
};

// The multi-file open dialog for any file; the chosen files in the dialog's order, empty when
// cancelled. Sizes are the dialog's lengths, else the file system's; contents are copied only
// when there is no path, and never on the UI thread.
QCoro::Task<QList<PickForSending>> pickFilesForSending();
// Removes the folders of the temporary entries; the others are never touched. Never fails.
QCoro::Task<void> deleteTemporaryPicks(QList<PickForSending> picks);
