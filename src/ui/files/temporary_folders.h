// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>

// Files written for sending live alone in a private folder (mode 0700) of their own under the
// system's temporary folder, named by a fixed prefix ("vr_pick_", "vr_paste", "vr_insert") and
// made unique by the system. Writing runs off the UI thread.

// Writes the bytes into a new folder as one file of the given name (made safe first) and returns
// the file's path. Throws FileError; a folder whose file could not be written is removed again.
QCoro::Task<QString> writeTemporaryFile(QString prefix, QString name, QByteArray bytes);
// The same for a picture, encoded as PNG on the worker.
QCoro::Task<QString> writeTemporaryPng(QString prefix, QString name, QImage image);
// Removes such a folder with everything in it; never fails. A folder that is not directly under
// the temporary folder, or does not carry one of the prefixes, is left alone.
QCoro::Task<void> removeTemporaryFolder(QString folder);
// The folder holding a file written by writeTemporaryFile.
QString temporaryFolderOf(const QString &filePath);
