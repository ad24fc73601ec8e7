// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/shared_media/shared_content.h"

#include "ui/shared_media/shared_links.h"


namespace shared_content {

namespace {

// Sorts a chat's messages into what each tab shows, with plain functions that keep no state.
// Attachments are split by the prefix of their MIME type into pictures and videos, audio, and the
// rest, so an attachment belongs to just one group. Link rows come from the message text instead.
// The remaining functions decide whether a grid cell fetches its file, which tab to show and what
// opens a file.
bool isMedia(const QString &mime)
{
    return mime.startsWith(QLatin1String("image/")) || mime.startsWith(QLatin1String("video/"));
}

bool isAudio(const QString &mime)
{
    return mime.startsWith(QLatin1String("audio/"));
}

} // namespace

QList<Attachment> mediaItems(const QList<Message> &messages)
{
    QList<Attachment> items;
    for (const Message &message : messages) {
        for (const Attachment &attachment : message.attachments) {
            if (isMedia(attachment.mime))
                items.append(attachment);
        }
    }
    return items;
}

QList<FileRow> fileRows(const QList<Message> &messages, SharedKind kind)
{
    QList<FileRow> rows;
    for (const Message &message : messages) {
        for (const Attachment &attachment : message.attachments) {
            const bool audio = isAudio(attachment.mime);
            // Kinds other than audio take the second rule: "application/pdf" fits the files tab,
            // "audio/ogg" only the audio tab, and "image/png" neither.
            const bool fits = kind == SharedKind::audio ? audio : !audio && !isMedia(attachment.mime);
            if (fits)
                rows.append(FileRow{attachment, message.createdAt});
        }
    }
    return rows;
}

QList<LinkRow> linkRows(const QList<Message> &messages)
{
    QList<LinkRow> rows;
    for (const Message &message : messages) {
        if (!message.text)
            continue;
        QString subtitle = *message.text;
        // The pair goes first so that it becomes one space: "a\r\nb" gives "a b", while replacing
        // the characters singly would give two spaces.
        subtitle.replace(QLatin1String("\r\n"), QLatin1String(" "));
        subtitle.replace(u'\n', u' ').replace(u'\r', u' ').replace(QChar(0x2028), u' ');
        for (const QString &link : shared_links::linksIn(*message.text))
            rows.append(LinkRow{link, shared_links::hostInitial(link), subtitle});
    }
    return rows;
}

bool gridFetches(const Attachment &attachment)
{
    if (attachment.localPath && !attachment.localPath->isEmpty())
        return true;
    // The limit itself is excluded: an image of 15728640 bytes is not fetched, one of 15728639 is.
    // A video passes only through the local path above.
    return attachment.mime.startsWith(QLatin1String("image/")) && attachment.size < gridFetchLimit;
}

SharedKind tabAfterLoad(SharedKind current, const Lists &lists)
{
    const auto &shown = lists[size_t(current)];
    if (shown && !shown->isEmpty())
        return current;
    for (size_t kind = 0; kind < lists.size(); ++kind) {
        // A kind that has not arrived counts as empty here, so the dereference is reached only for
        // a list that is there.
        if (lists[kind] && !lists[kind]->isEmpty())
            return SharedKind(kind);
    }
    return current;
}

OpenTarget openTarget(const QString &mime)
{
    if (mime.startsWith(QLatin1String("image/")))
        return OpenTarget::imageViewer;
    if (mime.startsWith(QLatin1String("video/")))
        return OpenTarget::videoPlayer;
    return OpenTarget::system;
}

} // namespace shared_content
