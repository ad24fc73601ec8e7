// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace notes {

// The private folder under the temporary folder where recordings are written ("vr_rec" for
// voice notes, "vr_round" for the camera). The system temporary folder is shared on Linux, so
// the folder is made owner-only (0700); an existing one that is not our own plain folder (a
// link, a file, someone else's folder) is moved aside or, when that fails, a fresh private
// folder with the same prefix is used. Empty when no private folder can be had.
QString privateRecordingFolder(const QString &name);

inline constexpr const char *voiceFolderName = "vr_rec";
inline constexpr const char *cameraFolderName = "vr_round";

} // namespace notes
