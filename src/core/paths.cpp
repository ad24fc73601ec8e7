// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/paths.h"

#include "core/errors.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <filesystem>
#include <system_error>

namespace paths {

namespace {

bool isForbiddenInName(QChar c)
{
    return c.category() == QChar::Other_Control || QStringView(u"\\/:*?\"<>|").contains(c);
}

// Windows opens a device, whatever folder and extension, when the part of a name before its
// first dot, without trailing spaces, is one of these; returns that part's length, else 0.
qsizetype reservedStemLength(const QString &name)
{
    static const QStringList devices = [] {
        QStringList list{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"), QStringLiteral("NUL")};
        for (const QString &port : {QStringLiteral("COM"), QStringLiteral("LPT")}) {
            for (const QChar digit : QStringView(u"0123456789\u00b9\u00b2\u00b3"))
                list.append(port + digit);
        }
        return list;
    }();
    QStringView stem = QStringView(name).left(name.indexOf(u'.') < 0 ? name.size() : name.indexOf(u'.'));
    while (stem.endsWith(u' '))
        stem.chop(1);
    for (const QString &device : devices) {
        if (stem.compare(device, Qt::CaseInsensitive) == 0)
            return stem.size();
    }
    return 0;
}

std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(path.toStdU16String());
}

// The absolute path with symlinks of its existing part resolved and "." and ".." folded.
std::optional<std::filesystem::path> resolved(const QString &path)
{
    // A part the file system cannot even look up (a name longer than it takes) fails
    // weakly_canonical: resolve what lies before that part and keep the rest as written, as no
    // such part can be a symlink.
    std::filesystem::path head = fsPath(QDir(path).absolutePath());
    std::filesystem::path tail;
    std::filesystem::path p;
    for (;;) {
        std::error_code error;
        p = std::filesystem::weakly_canonical(head, error);
        if (!error)
            break;
        if (!head.has_relative_path())
            return std::nullopt;
        tail = head.filename() / tail;
        head = head.parent_path();
    }
    p = (p / tail).lexically_normal();
    if (!p.has_filename() && p.has_relative_path())
        p = p.parent_path();
    return p;
}

// The UTF-16 units and the UTF-8 bytes of the character at `at`; a pair of surrogates is one.
struct CharacterWidth
{
    qsizetype units;
    qsizetype bytes;
};

CharacterWidth characterAt(QStringView text, qsizetype at)
{
    const char16_t unit = text[at].unicode();
    if (QChar::isHighSurrogate(unit) && at + 1 < text.size() && text[at + 1].isLowSurrogate())
        return {2, 4};
    if (QChar::isSurrogate(unit))
        return {1, 1}; // QString::toUtf8 writes a lone one as "?"
    return {1, unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3};
}

qsizetype utf8Length(QStringView text)
{
    qsizetype bytes = 0;
    for (qsizetype at = 0; at < text.size();) {
        const CharacterWidth width = characterAt(text, at);
        at += width.units;
        bytes += width.bytes;
    }
    return bytes;
}

} // namespace

QString lastComponent(const QString &path)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

QString sanitizeFileName(const QString &name)
{
    // ":" becomes "_" like the other reserved characters, which also leaves no drive prefix.
    QString result = lastComponent(name);
    for (qsizetype i = 0; i < result.size(); ++i) {
        if (result[i].isHighSurrogate() && i + 1 < result.size() && result[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        // A lone surrogate has no UTF-8 form: names that differ only there would meet on disk.
        if (result[i].isSurrogate() || isForbiddenInName(result[i]))
            result[i] = u'_';
    }
    // Windows drops trailing dots and spaces itself, so "a.exe." would land as "a.exe".
    while (result.endsWith(u'.') || result.endsWith(u' '))
        result.chop(1);
    if (result.isEmpty())
        return QStringLiteral("file");
    if (const qsizetype stem = reservedStemLength(result))
        result.insert(stem, u'_');
    return result;
}

QString fitFileName(const QString &name, qsizetype maxUnits, qsizetype maxBytes, qsizetype maxExtensionUnits)
{
    const qsizetype nameBytes = utf8Length(name);
    if (name.size() <= maxUnits && nameBytes <= maxBytes)
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    const QStringView extension =
        dot > 0 && name.size() - dot <= maxExtensionUnits ? QStringView(name).mid(dot) : QStringView();
    const QStringView stem = QStringView(name).chopped(extension.size());
    // One pass over the stem, a character at a time, for as long as it fits beside the extension.
    const qsizetype unitsLeft = maxUnits - extension.size();
    const qsizetype bytesLeft = maxBytes - utf8Length(extension);
    qsizetype units = 0;
    qsizetype bytes = 0;
    while (units < stem.size()) {
        const CharacterWidth width = characterAt(stem, units);
        if (units + width.units > unitsLeft || bytes + width.bytes > bytesLeft)
            break;
        units += width.units;
        bytes += width.bytes;
    }
    QString cut = stem.left(units).toString();
    cut.append(extension);
    return sanitizeFileName(cut);
}

bool isSafeId(const QString &id)
{
    if (id.isEmpty() || id.size() > 128)
        return false;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_'
            || u == '-';
        if (!ok)
            return false;
    }
    return true;
}

QString urlSegment(const QString &segment)
{
    // Percent-encoding cannot protect these: "%2E" is "." to URL libraries and servers.
    if (segment.isEmpty() || segment == u"." || segment == u"..")
        throw ArgumentError(QStringLiteral("not a usable path segment"));
    return QString::fromLatin1(QUrl::toPercentEncoding(segment));
}

QString urlQueryValue(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

bool staysInside(const QString &folder, const QString &path)
{
    if (folder.isEmpty() || path.isEmpty())
        return false;
    const auto base = resolved(folder);
    const auto target = resolved(path);
    if (!base || !target)
        return false;
    const std::filesystem::path relative = target->lexically_relative(*base);
    if (relative.empty() || relative == ".")
        return false;
    return *relative.begin() != "..";
}

QString makePrivateTempDir(const QString &prefix)
{
    QTemporaryDir dir(QDir(QDir::tempPath()).filePath(prefix + QStringLiteral("XXXXXX")));
    if (!dir.isValid())
        return {};
    dir.setAutoRemove(false);
    // QTemporaryDir already creates it owner-only; setting it states the requirement.
    if (!QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        dir.remove();
        return {};
    }
    return dir.path();
}

} // namespace paths
