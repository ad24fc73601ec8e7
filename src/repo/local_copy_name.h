// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#ifdef Q_OS_WIN
inline constexpr bool kWindowsFileNames = true;
#else
inline constexpr bool kWindowsFileNames = false;
#endif

// The file name under which a picked file is copied into the workspace: the characters
// \ / : * ? " < > | and U+0000..U+001F become "_", white space is trimmed, a name left empty,
// "." or ".." becomes "file", and at most the last 150 UTF-16 units are kept (a surrogate pair is
// never split). With Windows rules the name also goes through the shared outside-name
// sanitiser, because Windows itself strips trailing dots and spaces and opens devices for CON,
// NUL, COM1 and the like; elsewhere such names ("...", "con.txt") are kept as they are.
QString localCopyName(const QString &pickedName, bool windowsRules = kWindowsFileNames);
