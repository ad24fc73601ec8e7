// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// A safety number for reading aloud: every white-space character removed, then groups of five
// characters (the last may be shorter) joined by one space.
QString groupSafetyNumber(const QString &text);
