// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "repo/picked_file.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class UiHost;

// The send dialog for dropped, pasted and inserted files, shown through the window's dialog
// host (the installed one by default): the caption as typed, "" included, when the user sends;
// nothing when cancelled, dismissed, or when no window can show it. The caller trims the caption
// and sends exactly the files it passed. Files over the limit allow no sending.
QCoro::Task<std::optional<QString>> confirmSendFiles(QList<PickedFile> files, QString chatTitle, int64_t limitBytes,
                                                     UiHost *host = nullptr);

// A file of exactly the limit is allowed.
inline bool isTooLarge(const PickedFile &file, int64_t limitBytes)
{
    return file.size > limitBytes;
}
