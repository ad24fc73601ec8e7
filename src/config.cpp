// SPDX-License-Identifier: GPL-3.0-or-later
#include "config.h"

QString appVersion()
{
    return QStringLiteral("0.6.5");
}
