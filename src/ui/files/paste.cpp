// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/files/paste.h"

#include "ui/files/picked_from_paths.h"
#include "ui/files/temporary_folders.h"

#include <QImage>
#include <QMimeData>

#include <optional>

namespace {

constexpr char pngSignature[] = "\x89PNG\r\n\x1a\n";

// The files of a new folder, or nothing (the folder removed) when they cannot be taken.
QCoro::Task<PastedContent> filesIn(QString filePath)
{
    PastedContent content;
    content.temporaryFolder = temporaryFolderOf(filePath);
    content.files = pickedFromPaths(QStringList{filePath});
    if (content.files.isEmpty()) {
        co_await removeTemporaryFolder(content.temporaryFolder);
        content.temporaryFolder.clear();
    }
    co_return content;
}

} // namespace

QString pastedImageName(int64_t nowMs, const QString &extension)
{
    return QStringLiteral("image_") + QString::number(nowMs) + u'.' + extension;
}

QString insertedImageExtension(const QString &mimeType)
{
    if (mimeType == u"image/gif")
        return QStringLiteral("gif");
    if (mimeType == u"image/webp")
        return QStringLiteral("webp");
    if (mimeType == u"image/jpeg")
        return QStringLiteral("jpg");
    return QStringLiteral("png");
}

QCoro::Task<PastedContent> pastedContent(const QMimeData &clipboard, int64_t nowMs)
{
    // Everything is read from the clipboard before the first wait: it may change afterwards.
    PastedContent content;
    content.text = clipboard.text();
    if (clipboard.hasUrls()) {
        content.files = pickedFromPaths(localPathsOf(clipboard.urls()));
        if (!content.files.isEmpty())
            co_return content;
    }
    // Copied PNG bytes go out as they are; any other picture is encoded as PNG on the worker.
    // Bytes that do not even open as a PNG are no picture: they would go out as a file no one
    // can view.
    QByteArray png = clipboard.data(QStringLiteral("image/png"));
    if (!png.startsWith(pngSignature))
        png.clear();
    const QImage image = png.isEmpty() && clipboard.hasImage() ? qvariant_cast<QImage>(clipboard.imageData()) : QImage();
    if (png.isEmpty() && image.isNull())
        co_return content;
    const QString name = pastedImageName(nowMs, QStringLiteral("png"));
    std::optional<QString> written;
    try {
        if (!png.isEmpty())
            written = co_await writeTemporaryFile(QStringLiteral("vr_paste"), name, png);
        else
            written = co_await writeTemporaryPng(QStringLiteral("vr_paste"), name, image);
    } catch (...) {
        written.reset();
    }
    if (!written)
        co_return content;
    PastedContent files = co_await filesIn(*written);
    files.text = content.text;
    co_return files.files.isEmpty() ? content : files;
}

QCoro::Task<PastedContent> insertedContent(QString mimeType, QByteArray bytes, int64_t nowMs)
{
    if (bytes.isEmpty())
        co_return PastedContent{};
    const QString name = pastedImageName(nowMs, insertedImageExtension(mimeType));
    std::optional<QString> written;
    try {
        written = co_await writeTemporaryFile(QStringLiteral("vr_insert"), name, std::move(bytes));
    } catch (...) {
        written.reset();
    }
    if (!written)
        co_return PastedContent{};
    co_return co_await filesIn(*written);
}
