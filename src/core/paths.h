// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace paths {

// A file name from outside (a peer, a server, a backup, a picked file) made safe as one path
// component on Windows and Linux alike: the last component by both "/" and "\", control
// characters, lone surrogates and \ / : * ? " < > | replaced by "_" (so no drive prefix survives: "C:x" gives
// "C_x"), trailing dots and spaces stripped, a reserved device name (CON, NUL, COM1 …) before
// the first dot suffixed with "_" ("con.txt" gives "con_.txt"); "file" when nothing is left.
QString sanitizeFileName(const QString &name);
// A sanitised name cut to at most maxUnits UTF-16 units and maxBytes of UTF-8: the stem is
// shortened, an extension of at most maxExtensionUnits (its dot included) kept, no surrogate
// pair split; sanitised again, since the cut may end in a dot or a space. Linear in the name.
QString fitFileName(const QString &name, qsizetype maxUnits, qsizetype maxBytes, qsizetype maxExtensionUnits);
// The last component of a path by Windows rules ("/" and "\" both separate).
QString lastComponent(const QString &path);
// True for an id that may be used as a folder or file name as it stands: [A-Za-z0-9_-], 1 to 128
// characters (UUIDs pass).
bool isSafeId(const QString &id);
// One percent-encoded URL path segment ("+" encoded too). "", "." and ".." throw ArgumentError:
// no encoding keeps them from changing the path.
QString urlSegment(const QString &segment);
// A percent-encoded query value ("+", "&", "#" and "=" encoded).
QString urlQueryValue(const QString &value);
// True when path, resolved (".." and symlinks of existing parts), lies inside folder.
bool staysInside(const QString &folder, const QString &path);
// A private temporary folder (mode 0700) under QDir::tempPath() with the given prefix,
// e.g. "vr_up_"; empty on failure. The caller removes it.
QString makePrivateTempDir(const QString &prefix);

} // namespace paths
