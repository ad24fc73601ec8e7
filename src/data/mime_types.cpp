// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/models.h"

#include <QHash>

// Derives a MIME type from the extension in a file name alone: the text after the last dot is
// lower-cased and looked up in a fixed table. The file is never opened, so a renamed file gets the
// type of its new extension. Every input yields a type, since a name without a known extension
// falls back to the generic binary one.
QString guessMime(const QString &fileName)
{
    // Built once, on the first call, and only read afterwards, so concurrent calls need no lock.
    // Keys must be lower case and without the dot, or the lookup below can never hit them.
    static const QHash<QString, QString> byExtension = {
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
        {QStringLiteral("bmp"), QStringLiteral("image/bmp")},
        {QStringLiteral("heic"), QStringLiteral("image/heic")},
        {QStringLiteral("mp4"), QStringLiteral("video/mp4")},
        {QStringLiteral("mov"), QStringLiteral("video/quicktime")},
        {QStringLiteral("webm"), QStringLiteral("video/webm")},
        {QStringLiteral("mkv"), QStringLiteral("video/x-matroska")},
        {QStringLiteral("mp3"), QStringLiteral("audio/mpeg")},
        {QStringLiteral("ogg"), QStringLiteral("audio/ogg")},
        {QStringLiteral("wav"), QStringLiteral("audio/wav")},
        {QStringLiteral("m4a"), QStringLiteral("audio/mp4")},
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("txt"), QStringLiteral("text/plain")},
        {QStringLiteral("md"), QStringLiteral("text/markdown")},
        {QStringLiteral("csv"), QStringLiteral("text/csv")},
        {QStringLiteral("json"), QStringLiteral("application/json")},
        {QStringLiteral("zip"), QStringLiteral("application/zip")},
        {QStringLiteral("7z"), QStringLiteral("application/x-7z-compressed")},
        {QStringLiteral("doc"), QStringLiteral("application/msword")},
        {QStringLiteral("docx"), QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
        {QStringLiteral("xls"), QStringLiteral("application/vnd.ms-excel")},
        {QStringLiteral("xlsx"), QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
        {QStringLiteral("pptx"), QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation")},
        {QStringLiteral("apk"), QStringLiteral("application/vnd.android.package-archive")},
    };
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // A name ending in a dot slices at its very end, which is allowed and gives an empty
    // extension. For "photo.JPG" the dot is at 5, so sliced(6) gives "JPG" and the key is "jpg".
    const QString extension = dot < 0 ? QString() : fileName.sliced(dot + 1).toLower();
    return byExtension.value(extension, QStringLiteral("application/octet-stream"));
}
