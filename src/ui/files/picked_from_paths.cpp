// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/files/picked_from_paths.h"

#include "data/models.h"

#include <QFileInfo>

// Turns URLs into local paths, and paths into file records. Order and duplicates are kept, and
// entries that do not fit are dropped without an error, so a result may be shorter than its input
// or empty.
QList<PickedFile> pickedFromPaths(const QStringList &paths)
{
    QList<PickedFile> files;
    for (const QString &path : paths) {
        if (path.isEmpty())
            continue;
        const QFileInfo info(path);
        if (!info.isFile())
            continue;
        const QString name = info.fileName();
        files.append(PickedFile{path, name, int64_t(info.size()), guessMime(name)});
    }
    return files;
}

QStringList localPathsOf(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}
