// SPDX-License-Identifier: GPL-3.0-or-later
// A file named from outside, put into its folder the way received and restored files are:
// the sanitised name, alone or below a safe id, always resolves to a path inside the folder,
// also when the name is very long. The first input byte repeats the name to make it long.
#include "fuzz_support.h"

#include "core/paths.h"

#include <QDir>
#include <QFileInfo>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const int repeats = 1 + input.byte() % 64;
    const QString id = QString::fromUtf8(input.line());
    const QString name = QString::fromUtf8(input.rest()).repeated(repeats);

    fuzz::ensureApplication();
    const QString folder = QDir(fuzz::scratchDir()).filePath(QStringLiteral("files"));
    QDir().mkpath(folder);
    const QString safe = paths::sanitizeFileName(name);
    const QString target = QDir(folder).filePath(safe);
    fuzz::check(QFileInfo(target).absolutePath() == QDir(folder).absolutePath(), "a sanitised name left its folder");
    fuzz::check(paths::staysInside(folder, target), "a sanitised name is not inside its folder");
    if (paths::isSafeId(id)) {
        const QString below = QDir(folder).filePath(id + u'/' + safe);
        fuzz::check(paths::staysInside(folder, below), "a sanitised name below a safe id is not inside the folder");
    }
    // What no name may do: step out of the folder.
    fuzz::check(!paths::staysInside(folder, QDir(folder).filePath(QStringLiteral("../") + safe)),
                "a path beside the folder counts as inside");
    return 0;
}
