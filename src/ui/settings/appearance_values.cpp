// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/settings/appearance_values.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace appearance_values {

// Holds the accent list, rounds slider values to storable steps, and decides where wallpaper
// copies live and which files count as such copies. The functions keep no state beyond the
// constant list; the path functions only work on names and neither create nor delete files.
const QList<quint32> &accents()
{
    static const QList<quint32> colours{0xFF3390EC, 0xFF4FAE4E, 0xFFE8913D, 0xFFE05561,
                                         0xFF8C6BD8, 0xFFD9578F, 0xFF2BA5A0, 0xFF607D8B};
    return colours;
}

int accentIndex(int64_t stored)
{
    const QList<quint32> &colours = accents();
    for (int i = 0; i < colours.size(); ++i) {
        // Compared in 64 bits, so a negative stored value matches no colour.
        if (stored == int64_t(colours[i]))
            return i;
    }
    return -1;
}

double snapTextScale(double value)
{
    if (!std::isfinite(value))
        return 1.0;
    // Rounds and clamps in whole tenths and divides last: 1.23 becomes 12, then 1.2.
    return std::clamp(std::round(value * 10), minTextScale * 10, maxTextScale * 10) / 10;
}

double snapBubbleRadius(double value)
{
    if (!std::isfinite(value))
        return 16.0;
    // Steps of two are counted from 4, so 7.2 gives 4 + 2 × 2 = 8.
    return std::clamp(4 + 2 * std::round((value - 4) / 2), minBubbleRadius, maxBubbleRadius);
}

QString percentText(double scale)
{
    return QString::number(std::lround(scale * 100)) + u'%';
}

QString wallpaperCopyPath(const QString &dataDir, const QString &chosen, int64_t nowMs)
{
    // The suffix of the file's own name: a dot in a folder name ("C:\my.photos\pic") is none.
    QString name = chosen;
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    name = name.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // "Photo.PNG" gives ".png"; a name ending in a dot gives nothing.
    QString extension = dot >= 0 && dot + 1 < name.size() ? name.mid(dot).toLower() : QString();
    // Skips the leading dot; the minimum keeps the start within an empty string.
    const bool plain = std::all_of(extension.begin() + std::min<qsizetype>(1, extension.size()), extension.end(),
                                   [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 128; });
    if (extension.isEmpty() || !plain)
        extension = QStringLiteral(".jpg");
    return QDir(dataDir).filePath(QStringLiteral("wallpaper/wp_") + QString::number(nowMs) + extension);
}

bool isOwnWallpaper(const QString &dataDir, const QString &path)
{
    if (path.isEmpty() || dataDir.isEmpty())
        return false;
    // The closing slash keeps a sibling such as "wallpaper2" from matching, and cleanPath resolves
    // ".." before the comparison.
    const QString folder = QDir::cleanPath(QDir(dataDir).absoluteFilePath(QStringLiteral("wallpaper"))) + u'/';
    const QString file = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return file.startsWith(folder) && file.size() > folder.size();
}

} // namespace appearance_values
