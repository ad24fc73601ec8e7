// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// What the views call of the file operations directly. C++ state objects call the functions of
// send_picks.h, picked_from_paths.h, paste.h, save_as.h, settings_picks.h and
// send_files_confirmation.h instead. In QML: `Files.localPaths(drop.urls)`, then hand the paths to
// the screen's state; `Files.saveFileAs(path, name)` from an attachment's menu.
class FilesBridge : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Files)
    QML_SINGLETON

public:
    explicit FilesBridge(QObject *parent = nullptr);

    // The local files among dropped URLs, as paths.
    Q_INVOKABLE QStringList localPaths(const QList<QUrl> &urls) const;
    // The file: URL an Image loads a local path from (any character of the path kept).
    Q_INVOKABLE QUrl fileUrl(const QString &path) const { return QUrl::fromLocalFile(path); }
    // The save dialog titled "save_as" for a copy of the file; a snack bar and `saved` tell where
    // it went. A failure shows its snack bar; cancelling shows nothing.
    Q_INVOKABLE void saveFileAs(const QString &sourcePath, const QString &suggestedName);

Q_SIGNALS:
    void saved(const QString &path);
};
