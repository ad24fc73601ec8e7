// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

// A real file that its folder cannot lose until the object goes: immutable for root, who
// ignores permissions, otherwise in a folder without write permission. `stuck()` is false where
// neither can be had (another system, a file system without the flag).
class StuckFile
{
public:
    explicit StuckFile(const QString &path) : _path(path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("kept") != 4)
            return;
        file.close();
        _stuck = _pin(true);
    }
    ~StuckFile()
    {
        if (_stuck)
            _pin(false);
    }
    StuckFile(const StuckFile &) = delete;
    StuckFile &operator=(const StuckFile &) = delete;

    bool stuck() const { return _stuck; }

private:
    bool _pin(bool on)
    {
#ifdef Q_OS_LINUX
        if (geteuid() != 0) {
            const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
            return QFile::setPermissions(QFileInfo(_path).absolutePath(),
                                         on ? readOnly : readOnly | QFileDevice::WriteOwner);
        }
        const int fd = ::open(QFile::encodeName(_path).constData(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
#else
        Q_UNUSED(on);
        return false;
#endif
    }

    QString _path;
    bool _stuck = false;
};
