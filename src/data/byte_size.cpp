// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/models.h"

// Scales by 1024 up to GB, with one decimal below 10: 1536 gives 1.5 KB, 10240 gives 10 KB, 2048
// GB stays GB.
QString formatBytes(int64_t bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    static const char *const units[] = {"KB", "MB", "GB"};
    double value = double(bytes) / 1024;
    int unit = 0;
    while (value >= 1024 && unit < 2) {
        value /= 1024;
        ++unit;
    }
    return QString::number(value, 'f', value < 10 ? 1 : 0) + u' ' + QLatin1String(units[unit]);
}
