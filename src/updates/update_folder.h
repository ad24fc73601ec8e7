// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The download folder "vr_update" inside a temporary folder.
namespace update_folder {

QString path(const QString &temporaryFolder);
// Removes whatever stands at the path: a folder with its contents, or a file or link itself
// (a link is never followed, so what it points to survives). True when nothing is left.
bool remove(const QString &folder);
// Removes and creates the folder again, readable only by its owner; throws FileError.
void recreate(const QString &folder);
// Where a package of that name goes: the name made safe and kept inside the folder.
QString target(const QString &folder, const QString &fileName);

} // namespace update_folder
