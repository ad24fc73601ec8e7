// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chat/attachment_path_cache.h"

#include "repo/messenger_repository.h"

#include <QPointer>


// Answers from a stored path, from a fetch already running for the same id, or from the
// repository, in that order. The first caller registers a completion before it suspends, and later
// callers wait for it and copy its result.
AttachmentPathCache::AttachmentPathCache(QObject *parent) : QObject(parent) { }

bool AttachmentPathCache::isCached(const QString &attachmentId) const
{
    return _paths.contains(attachmentId);
}

QCoro::Task<std::optional<QString>> AttachmentPathCache::resolve(Attachment attachment)
{
    const QString id = attachment.id;
    if (const auto it = _paths.constFind(id); it != _paths.cend())
        co_return *it;
    // Another call is fetching it: its outcome is ours.
    if (const auto it = _fetching.constFind(id); it != _fetching.cend()) {
        std::shared_ptr<Completion<std::optional<QString>>> fetching = *it;
        co_await fetching->ready();
        co_return fetching->copy();
    }
    QPointer<AttachmentPathCache> self(this);
    QPointer<MessengerRepository> repo = _repo;
    if (!repo)
        co_return std::nullopt;
    auto fetching = std::make_shared<Completion<std::optional<QString>>>();
    _fetching.insert(id, fetching);
    std::optional<QString> path;
    try {
        QCoro::Task<QString> asked = repo->attachmentPath(attachment);
        path = co_await std::move(asked);
    } catch (...) {
        // A failure of any kind becomes none, and none is not stored below.
        path.reset();
    }
    // The maps belong to the cache, which may have been destroyed during the wait.
    if (self) {
        _fetching.remove(id);
        if (path)
            _paths.insert(id, *path);
    }
    // Set after a failure and even when the cache is gone, because callers waiting on this
    // completion would otherwise never resume.
    fetching->setValue(path);
    co_return path;
}
