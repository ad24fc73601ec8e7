// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chat/avatar_save_name.h"

namespace {

// The user name is chosen by its owner, so it may try to name a path.
QString withoutReservedCharacters(const QString &name)
{
    static const QString reserved = QStringLiteral("<>:\"/\\|?*");
    QString kept;
    kept.reserve(name.size());
    for (const QChar c : name) {
        if (!reserved.contains(c) && c.unicode() >= 0x20 && c.unicode() != 0x7F)
            kept.append(c);
    }
    return kept.trimmed();
}

QString extensionOf(const QByteArray &bytes)
{
    if (bytes.size() > 3 && bytes.startsWith("GI"))
        return QStringLiteral("gif");
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("jpg");
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return QStringLiteral("webp");
    return QStringLiteral("png");
}

} // namespace

QString suggestedSaveName(const QString &username, int index, const QByteArray &bytes)
{
    QString stem = withoutReservedCharacters(username);
    // Nothing but dots would name a folder.
    if (stem.isEmpty() || stem.count(u'.') == stem.size())
        stem = QStringLiteral("photo");
    return stem + u'_' + QString::number(index + 1) + u'.' + extensionOf(bytes);
}
