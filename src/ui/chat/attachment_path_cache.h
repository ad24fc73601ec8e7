// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class MessengerRepository;

// The local files of one chat's attachments, asked of the repository once per attachment. Calls
// for an attachment whose file is being fetched share that fetch. A failure is not kept: it
// yields none and the next call asks again.
class AttachmentPathCache : public QObject
{
    Q_OBJECT

public:
    explicit AttachmentPathCache(QObject *parent = nullptr);

    void setRepository(MessengerRepository *repository) { _repo = repository; }
    QCoro::Task<std::optional<QString>> resolve(Attachment attachment);
    bool isCached(const QString &attachmentId) const;

Q_SIGNALS:
    void settled(const QString &attachmentId);

private:
    QPointer<MessengerRepository> _repo;
    // None while the fetch runs.
    QHash<QString, std::optional<QString>> _paths;
};
