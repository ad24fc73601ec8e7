// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/completion.h"
#include "data/models.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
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

private:
    QPointer<MessengerRepository> _repo;
    QHash<QString, QString> _paths;
    // The fetches running now, which later calls for the same attachment wait for.
    QHash<QString, std::shared_ptr<Completion<std::optional<QString>>>> _fetching;
};
