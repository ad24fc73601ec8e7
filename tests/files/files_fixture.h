// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "async_test.h"
#include "scripted_file_picker.h"
#include "test_files.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

// The value of a task that is expected to succeed (QCoro::waitFor never returns on a throw, so
// failures are checked with outcomeOf).
template<typename T>
T resultOf(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Folders of ours left in the system's temporary folder, by prefix.
inline QStringList temporaryFolders(const QString &prefix)
{
    return QDir(QDir::tempPath()).entryList({prefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot);
}

// Bytes this process has read through read() and its kin so far; nothing where the system does
// not count them.
inline std::optional<qint64> bytesReadByProcess()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return std::nullopt;
}

// Mode 0700: everything for the owner, nothing for anyone else.
inline bool isPrivateFolder(const QString &path)
{
    const QFile::Permissions mode = QFile::permissions(path);
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                      | QFile::WriteOther | QFile::ExeOther;
    return QFileInfo(path).isDir() && (mode & owner) == owner && !(mode & others);
}

// A folder of sample files, and the picker that the test scripts.
struct FilesFixture
{
    QTemporaryDir dir;
    ScopedFilePicker picker;

    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        writeTestFile(path, bytes);
        return path;
    }
};
