// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Writes the crafted hostile inputs of known faults into <folder>/<harness>/, gzip-compressed
// (".gz") since most are huge: deep nesting, many keys, bytes after the text, an inflate bomb and
// a PIN record that asks for too many rounds.
void writeCraftedInputs(const QString &folder);
