// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"
#include "data/shared_kind.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

// What the shared-media section shows of each kind's messages.
namespace shared_content {

// Grid cells fetch images below this size (or any file already on disk).
constexpr int64_t gridFetchLimit = 15 * 1024 * 1024;

// The pictures and videos, newest message first and in attachment order within one.
QList<Attachment> mediaItems(const QList<Message> &messages);
// The rows of the files or the audio tab: each fitting attachment with its message.
struct FileRow
{
    Attachment attachment;
    QDateTime createdAt;
};
QList<FileRow> fileRows(const QList<Message> &messages, SharedKind kind);
// One row per distinct link of each message: a link in two messages has two rows.
struct LinkRow
{
    QString link;
    QString initial;
    QString subtitle; // the message text on one line
};
QList<LinkRow> linkRows(const QList<Message> &messages);

// A grid cell asks for its file when it can show it without a large download.
bool gridFetches(const Attachment &attachment);

// After all four kinds arrived: the current tab, or the first kind with messages when it has none.
using Lists = std::array<std::optional<QList<Message>>, 4>;
SharedKind tabAfterLoad(SharedKind current, const Lists &lists);

enum class OpenTarget { imageViewer, videoPlayer, system };
OpenTarget openTarget(const QString &mime);

} // namespace shared_content
