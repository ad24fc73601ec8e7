// SPDX-License-Identifier: GPL-3.0-or-later
#include "folder_name.h"

#include "data/models.h"
#include "i18n.h"

// Chooses the label at call time, so a nameless folder is translated afresh on each call.
QString folderName(const ChatFolder &folder)
{
    return folder.name.isEmpty() ? ::tr(QStringLiteral("folder_") + folder.id) : folder.name;
}
