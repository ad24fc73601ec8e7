// SPDX-License-Identifier: GPL-3.0-or-later
// settings.json as found in the data folder: loading never throws, and the settings it gives
// are written as a file that loads to the same settings.
#include "fuzz_support.h"

#include "state/settings.h"

#include <QDir>
#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    const QString dir = fuzz::scratchDir();
    {
        QFile file(QDir(dir).filePath(QStringLiteral("settings.json")));
        fuzz::check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write settings.json");
        fuzz::check(file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size),
                    "cannot write settings.json");
    }
    const Settings loaded = Settings::load(dir);
    const Json written = loaded.toJson();
    const QByteArray text = json::dumpPretty(written, 2);
    Settings again = Settings::memory();
    again.apply(json::parse(text));
    fuzz::check(again.toJson() == written, "the written settings load to other settings");
    return 0;
}
