// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"
#include "updates/update_info.h"

#include <QCoroTask>
#include <QStringList>

#include <optional>

class AppState;

namespace updates {

// The offer in a manifest when it is newer than the running version; the package address is
// resolved against the server's address and must end up https. Throws FormatError when a value
// has the wrong type or the address is missing or unsafe; a manifest that is not newer is never
// read further.
std::optional<UpdateInfo> readManifest(const Json &manifest, const QString &serverAddress);

// Asks the current online session's server; nothing (and no request) in local mode.
QCoro::Task<std::optional<UpdateInfo>> checkForUpdate(AppState &app, QStringList accepts);

// The quiet check of the home screen: stores the time noted before asking and the offer unless
// it is the skipped version. Never throws; a failed check changes nothing.
QCoro::Task<void> autoCheckUpdate(AppState &app, QStringList accepts);

} // namespace updates
