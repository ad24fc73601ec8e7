// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chat/attachment_path_cache.h"

#include "repo/messenger_repository.h"

#include <QCoro/QCoroSignal>

AttachmentPathCache::AttachmentPathCache(QObject *parent) : QObject(parent) { }

bool AttachmentPathCache::isCached(const QString &attachmentId) const
{
    const auto it = _paths.constFind(attachmentId);
    return it != _paths.cend() && it->has_value();
}

QCoro::Task<std::optional<QString>> AttachmentPathCache::resolve(Attachment attachment)
{
    const QString id = attachment.id;
    QPointer<AttachmentPathCache> self(this);
    if (const auto it = _paths.constFind(id); it != _paths.cend()) {
        if (it->has_value())
            co_return *it;
        // Another call is fetching it: its outcome is ours.
        for (;;) {
            const QString settledId = co_await qCoro(this, &AttachmentPathCache::settled);
            if (!self)
                co_return std::nullopt;
            if (settledId == id)
                co_return _paths.value(id);
        }
    }
    if (!_repo)
        co_return std::nullopt;
    _paths.insert(id, std::nullopt);
    std::optional<QString> path;
    try {
        QCoro::Task<QString> fetching = _repo->attachmentPath(attachment);
        path = co_await std::move(fetching);
    } catch (...) {
        path.reset();
    }
    if (!self)
        co_return path;
    if (path)
        _paths.insert(id, path);
    else
        _paths.remove(id);
    Q_EMIT settled(id);
    co_return path;
}
