// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/media_play/file_wait.h"

#include "ui/chat/attachment_files.h"

#include <QFileInfo>

#include <memory>

using namespace Qt::StringLiterals;

// Answers at once from the attachment's own file or when there is nothing to ask, and otherwise
// waits for the chat files' change signal. One lambda settles both a later change and a result
// that is there right after the fetch. The shared connection doubles as the mark that the wait is
// still on, which keeps `done` to one call.
QMetaObject::Connection whenFileReady(AttachmentFiles *files, const QVariantMap &attachment, QObject *context,
                                      std::function<void(std::optional<QString>)> done)
{
    const QString own = attachment.value(u"localPath"_s).toString();
    if (!own.isEmpty() && QFileInfo(own).isFile()) {
        done(own);
        return {};
    }
    if (!files) {
        done(std::nullopt);
        return {};
    }
    const QString id = attachment.value(u"id"_s).toString();
    // Shared because the lambda needs the handle that connect() returns only after taking the
    // lambda.
    auto connection = std::make_shared<QMetaObject::Connection>();
    auto settle = [files, id, connection, done = std::move(done)](const QString &changedId) {
        if (changedId != id || !*connection)
            return;
        const AttachmentFiles::Entry entry = files->entry(id);
        if (entry.status == AttachmentFiles::Status::loading)
            return;
        // Ended and cleared before `done` runs, so a change sent from inside it finds no wait.
        QObject::disconnect(*connection);
        *connection = {};
        if (entry.status == AttachmentFiles::Status::ready)
            done(entry.path);
        else
            done(std::nullopt);
    };
    *connection = QObject::connect(files, &AttachmentFiles::changed, context, settle);
    // Connected first, so that a change sent during the fetch is not missed.
    files->fetch(attachment, true);
    // Ready or failed at once (a file on disk, no repository): no change is coming.
    if (*connection)
        settle(id);
    // Empty when the wait is already settled.
    return *connection;
}
