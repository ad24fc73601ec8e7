// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "repo/picked_file.h"

#include <QList>
#include <QStringList>
#include <QUrl>

// Dropped, pasted or inserted files as files to send, in the given order: one per path that names
// an existing file (folders and missing paths are skipped). The name is the file's own name as
// the file system spells it ("50% off.pdf" stays so), the size comes from the file system, the
// type from the name. The files are not copied: they must stay until sent.
QList<PickedFile> pickedFromPaths(const QStringList &paths);
// The local paths among dropped or copied URLs. A URL escapes its own "%" as "%25", so decoding
// it here gives the name back; a path is never decoded again after this.
QStringList localPathsOf(const QList<QUrl> &urls);
