// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/files/file_filters.h"

#include "core/errors.h"

namespace {

// Supplies the file dialogs with their type rows, a default extension and a check of suggested
// names. The built-in lists are comma-separated without dots or spaces, because filterOf splits
// them at the commas and adds "*." itself. Nothing here touches the disk; unusable arguments are
// reported as ArgumentError.
const QString videoExtensions = QStringLiteral("avi,flv,mkv,mov,mp4,mpeg,webm,wmv");
const QString mediaImageExtensions = QStringLiteral("bmp,gif,jpeg,jpg,png");
// Unlike the image row of Media, this list also offers webp.
const QString imageExtensions = QStringLiteral("bmp,gif,jpeg,jpg,png,webp");
const QString audioExtensions = QStringLiteral("aac,midi,mp3,ogg,wav,m4a");

// "Videos" and "avi,flv" give "Videos (*.avi,*.flv)" | "*.avi;*.flv".
FileFilter filterOf(const QString &label, const QStringList &extensions)
{
    return {label + QStringLiteral(" (*.") + extensions.join(QStringLiteral(",*.")) + u')',
            QStringLiteral("*.") + extensions.join(QStringLiteral(";*."))};
}

FileFilter filterOf(const QString &label, const QString &extensions)
{
    return filterOf(label, extensions.split(u','));
}

} // namespace

QString fileTypeText(FileType type)
{
    switch (type) {
    case FileType::Any:
        return QStringLiteral("FileType.any");
    case FileType::Media:
        return QStringLiteral("FileType.media");
    case FileType::Image:
        return QStringLiteral("FileType.image");
    case FileType::Video:
        return QStringLiteral("FileType.video");
    case FileType::Audio:
        return QStringLiteral("FileType.audio");
    case FileType::Custom:
        return QStringLiteral("FileType.custom");
    }
    // Reached just for a value outside the enumerators.
    return {};
}

// The extensions count for Custom alone; the other types ignore them. Media gives two rows, videos
// before images.
QList<FileFilter> filtersFor(FileType type, const QStringList &allowedExtensions)
{
    switch (type) {
    case FileType::Any:
        return {{QStringLiteral("All Files (*.*)"), QStringLiteral("*.*")}};
    case FileType::Media:
        return {filterOf(QStringLiteral("Videos"), videoExtensions),
                filterOf(QStringLiteral("Images"), mediaImageExtensions)};
    case FileType::Image:
        return {filterOf(QStringLiteral("Images"), imageExtensions)};
    case FileType::Video:
        return {filterOf(QStringLiteral("Videos"), videoExtensions)};
    case FileType::Audio:
        return {filterOf(QStringLiteral("Audio"), audioExtensions)};
    case FileType::Custom:
        // An empty list would join to the bare pattern "*.", so it is refused. DialogFilePicker
        // relies on this throw to check its arguments early.
        if (allowedExtensions.isEmpty())
            throw ArgumentError(QStringLiteral(
                "If type is set to FileType.custom, allowedExtensions cannot be null or empty."));
        return {filterOf(QStringLiteral("Files"), allowedExtensions)};
    }
    return {};
}

std::optional<QString> resolveDefaultExtension(const QStringList &allowedExtensions,
                                               const std::optional<QString> &fileName)
{
    // The first entry wins even when the suggested name has another extension: "png" with
    // "photo.jpg" gives "png".
    if (!allowedExtensions.isEmpty())
        return allowedExtensions.first();
    if (!fileName)
        return std::nullopt;
    // The last dot counts: "archive.tar.gz" gives "gz". No dot (-1), ".profile" (0) and a closing
    // dot as in "report." all give none.
    const qsizetype dot = fileName->lastIndexOf(u'.');
    // A leading dot names a hidden file, not an extension.
    if (dot <= 0 || dot == fileName->size() - 1)
        return std::nullopt;
    return fileName->mid(dot + 1);
}

void checkSuggestedFileName(const QString &fileName)
{
    // Both slashes are in the set, so a path such as "a/b.txt" is refused as well. An empty name
    // passes.
    static const QString reserved = QStringLiteral("<>:/\\|?*\"");
    for (const QChar c : fileName) {
        if (reserved.contains(c))
            throw ArgumentError(QStringLiteral("Reserved characters may not be used in file names."));
    }
}
