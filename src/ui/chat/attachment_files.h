// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>

class MessengerRepository;
struct DownloadProgress;

// The attachment files of one open chat: finds or fetches each file through the repository and
// keeps its status and download progress, so a bubble that is rebuilt does not fetch again.
// QML reads state(id) after changed(id).
class AttachmentFiles : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *repository READ repository WRITE setRepository NOTIFY repositoryChanged)

public:
    // Larger files that are not on disk wait for a tap before they are fetched.
    static constexpr int64_t autoFetchLimit = 15 * 1024 * 1024;

    enum class Status { idle, loading, ready, failed };

    struct Entry
    {
        Status status = Status::idle;
        QString path;
        QString error; // a translation key when failed
        qint64 received = 0;
        std::optional<qint64> total;
    };

    explicit AttachmentFiles(QObject *parent = nullptr);

    QObject *repository() const;
    void setRepository(QObject *repository);

    // Starts finding the file unless it is ready (and still there) or on its way. A file over
    // autoFetchLimit that is not on disk stays idle unless the limit is ignored (the user asked).
    Q_INVOKABLE void fetch(const QVariantMap &attachment, bool ignoreSizeLimit);
    void fetch(const Attachment &attachment, bool ignoreSizeLimit);
    // {status: "idle"|"loading"|"ready"|"failed", path, received, total, error}; total is
    // undefined while unknown.
    Q_INVOKABLE QVariantMap state(const QString &attachmentId) const;
    Entry entry(const QString &attachmentId) const { return _entries.value(attachmentId); }
    // The attachment's file is on disk: its own local path or the one fetched here.
    Q_INVOKABLE bool hasLocalFile(const QVariantMap &attachment) const;

    static QString statusName(Status status);
    // The size line of a file tile: "1023 B", "1.5 KB".
    Q_INVOKABLE static QString sizeText(qint64 bytes) { return formatBytes(bytes); }

Q_SIGNALS:
    void repositoryChanged();
    void changed(const QString &attachmentId);

private:
    QCoro::Task<void> resolve(Attachment attachment);
    void onProgress(const DownloadProgress &progress);
    void set(const QString &attachmentId, Entry entry);

    QPointer<MessengerRepository> _repository;
    QPointer<QObject> _subscription;
    QHash<QString, Entry> _entries;
};
