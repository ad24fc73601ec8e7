// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <optional>

// A file that a dialog handed out: its name and URI, and its content on request. Dialogs that
// give out content without a local path (a portal, a phone) have no path().
class PlatformFile
{
public:
    virtual ~PlatformFile() = default;

    virtual QString name() const = 0;
    virtual QUrl uri() const = 0;
    // The URI's local path when it is a file URI.
    std::optional<QString> path() const;
    // The length, or nothing when it cannot be read.
    virtual QCoro::Task<std::optional<int64_t>> length() const = 0;
    // The whole content, read off the UI thread; throws FileError when it cannot be read.
    virtual QCoro::Task<QByteArray> readAsBytes() const = 0;
};

using PlatformFilePtr = std::shared_ptr<const PlatformFile>;

// A file the dialog chose by its local path. Named for the shell's dialogs it came from; the
// name follows the running system's path rules (both separators on Windows).
class WindowsPlatformFile final : public PlatformFile
{
public:
    // Throws ArgumentError for an empty path.
    static std::shared_ptr<WindowsPlatformFile> fromPath(const QString &path);

    QString name() const override { return _name; }
    QUrl uri() const override { return _uri; }
    QCoro::Task<std::optional<int64_t>> length() const override;
    QCoro::Task<QByteArray> readAsBytes() const override;

    // "WindowsPlatformFile(name: …, uri: …)"
    QString text() const;
    bool operator==(const WindowsPlatformFile &other) const
    {
        return _name == other._name && _uri == other._uri;
    }

private:
    explicit WindowsPlatformFile(const QString &path);

    QString _path;
    QString _name;
    QUrl _uri;
};

// The whole file; throws FileError when it cannot be read. Blocking: for worker threads.
QByteArray readWholeFile(const QString &path);
