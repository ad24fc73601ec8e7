// SPDX-License-Identifier: GPL-3.0-or-later
#include "repo/local_copy_name.h"

#include "core/paths.h"
#include "core/text.h"

#include <QStringView>

QString localCopyName(const QString &pickedName, bool windowsRules)
{
    QString name = pickedName;
    for (QChar &c : name) {
        if (c.unicode() < 0x20 || QStringView(u"\\/:*?\"<>|").contains(c))
            c = u'_';
    }
    name = text::trimmed(name);
    if (name.isEmpty() || name == u"." || name == u"..")
        return QStringLiteral("file");
    name = text::lastUnits(name, 150);
    return windowsRules ? paths::sanitizeFileName(name) : name;
}
