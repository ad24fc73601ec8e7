// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// Blocking file writes for worker threads. Both write a temporary beside the target and rename
// it over the target only when everything is written, so a failure leaves the old file whole.
// They throw FileError.

void writeFileReplacing(const QString &target, const QByteArray &bytes);
// Copies source over target. When both name the same file nothing is written: the file is
// already there, and opening it for writing first would destroy the only copy.
void copyFileReplacing(const QString &source, const QString &target);
