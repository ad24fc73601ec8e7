// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chat/attachment_files.h"

#include "core/detach.h"
#include "core/errors.h"
#include "core/event_subscription.h"
#include "repo/event_stream.h"
#include "repo/messenger_repository.h"
#include "ui/chat/message_values.h"

#include <QFileInfo>

namespace {

// Finds attachment files through the repository and keeps an entry per attachment id, which goes
// from loading to ready or failed. fetch settles what it can at once and leaves the rest to
// resolve, a detached coroutine that stores its outcome through set, while download events update
// the byte counts in between. Both set and onProgress announce the id through changed, after which
// QML reads the state. A new repository empties the entries, and a lookup still running for the
// old one discards its result.
bool isFile(const std::optional<QString> &path)
{
    return path && !path->isEmpty() && QFileInfo(*path).isFile();
}

} // namespace

AttachmentFiles::AttachmentFiles(QObject *parent) : QObject(parent) { }

QObject *AttachmentFiles::repository() const
{
    return _repository.data();
}

void AttachmentFiles::setRepository(QObject *repository)
{
    auto *repo = qobject_cast<MessengerRepository *>(repository);
    if (repo == _repository)
        return;
    // Deleted at once rather than later, so no event of the old repository can reach onProgress
    // after the switch. The QPointer is null when there was no subscription, and deleting null
    // does nothing.
    delete _subscription.data();
    _repository = repo;
    _entries.clear();
    if (repo && repo->events()) {
        // A context object of its own, so a new repository drops what the old one still posts.
        auto *context = new QObject(this);
        _subscription = context;
        subscribe(repo->events(), &EventStream::event, context, [this](const RepoEvent &event) {
            if (const auto *progress = std::get_if<DownloadProgress>(&event))
                onProgress(*progress);
        });
    }
    Q_EMIT repositoryChanged();
}

QString AttachmentFiles::statusName(Status status)
{
    switch (status) {
    case Status::idle: return QStringLiteral("idle");
    case Status::loading: return QStringLiteral("loading");
    case Status::ready: return QStringLiteral("ready");
    case Status::failed: return QStringLiteral("failed");
    }
    return QStringLiteral("idle");
}

void AttachmentFiles::fetch(const QVariantMap &attachment, bool ignoreSizeLimit)
{
    fetch(message_values::toAttachment(attachment), ignoreSizeLimit);
}

void AttachmentFiles::fetch(const Attachment &attachment, bool ignoreSizeLimit)
{
    // The id is the key of the entry, so without one there is nothing to keep a status under.
    if (attachment.id.isEmpty())
        return;
    // An unknown id yields a default entry, which is idle. Idle and failed entries both pass the
    // two checks below, so calling fetch again retries a failure.
    const Entry current = _entries.value(attachment.id);
    if (current.status == Status::loading)
        return;
    if (current.status == Status::ready && QFileInfo(current.path).isFile())
        return;
    // A local path needs neither the repository nor the size limit, so it is tried before both.
    if (isFile(attachment.localPath)) {
        set(attachment.id, Entry{.status = Status::ready, .path = *attachment.localPath});
        return;
    }
    // The limit is 15,728,640 bytes: a file of exactly that size is still fetched, one byte more
    // stays idle. Storing an empty entry also clears an earlier failure.
    if (!ignoreSizeLimit && attachment.size > autoFetchLimit) {
        set(attachment.id, Entry{});
        return;
    }
    if (!_repository) {
        set(attachment.id, Entry{.status = Status::failed, .error = QStringLiteral("error_file_missing")});
        return;
    }
    set(attachment.id, Entry{.status = Status::loading, .total = attachment.size > 0
                                 ? std::optional<qint64>(attachment.size) : std::nullopt});
    // The entry is already loading at this point, so a second fetch for the same id returns early
    // instead of starting another lookup.
    detach(resolve(attachment));
}

QCoro::Task<void> AttachmentFiles::resolve(Attachment attachment)
{
    // Taken before the wait, because this object or its repository may be gone when the coroutine
    // resumes.
    const QPointer<AttachmentFiles> self(this);
    const QPointer<MessengerRepository> repository = _repository;
    Entry result;
    try {
        QCoro::Task<QString> lookup = repository->attachmentPath(attachment);
        result.path = co_await std::move(lookup);
        result.status = Status::ready;
    } catch (const std::exception &e) {
        result.status = Status::failed;
        result.error = errorKey(e);
    } catch (...) {
        result.status = Status::failed;
        result.error = QStringLiteral("error_generic");
    }
    // Dropped when the chat closed or another repository took over meanwhile.
    if (!self || self->_repository != repository)
        co_return;
    // Progress may have arrived during the wait. The counts are carried over, since storing the
    // fresh result alone would reset them.
    const Entry current = self->_entries.value(attachment.id);
    result.received = current.received;
    result.total = current.total;
    // The last progress event may fall short of the end: with 1500 of 2000 bytes reported, a ready
    // file still shows 2000. Without a known total the last count stays.
    if (result.status == Status::ready && result.total)
        result.received = *result.total;
    self->set(attachment.id, std::move(result));
}

void AttachmentFiles::onProgress(const DownloadProgress &progress)
{
    auto found = _entries.find(progress.attachmentId);
    // A late event must not alter an entry that is already ready or failed.
    if (found == _entries.end() || found->status != Status::loading)
        return;
    found->received = progress.received;
    // An event without a total keeps the one taken from the attachment's size.
    if (progress.total)
        found->total = progress.total;
    Q_EMIT changed(progress.attachmentId);
}

void AttachmentFiles::set(const QString &attachmentId, Entry entry)
{
    _entries.insert(attachmentId, std::move(entry));
    Q_EMIT changed(attachmentId);
}

QVariantMap AttachmentFiles::state(const QString &attachmentId) const
{
    const Entry e = _entries.value(attachmentId);
    return {
        {QStringLiteral("status"), statusName(e.status)},
        {QStringLiteral("path"), e.path},
        {QStringLiteral("received"), e.received},
        {QStringLiteral("total"), e.total ? QVariant(*e.total) : QVariant()},
        {QStringLiteral("error"), e.error},
    };
}

bool AttachmentFiles::hasLocalFile(const QVariantMap &attachment) const
{
    const Attachment a = message_values::toAttachment(attachment);
    if (isFile(a.localPath))
        return true;
    // A ready status is not enough, since the file may have been removed from disk after it was
    // fetched.
    const Entry e = _entries.value(a.id);
    return e.status == Status::ready && QFileInfo(e.path).isFile();
}
