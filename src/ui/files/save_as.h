// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

// Saving under a name the user picks in the system's save dialog, which asks before replacing a
// file. The suggested name is made safe first (it may come from a peer). Both give the chosen
// path, or nothing when cancelled; a failed write throws FileError and leaves the old file whole.

// Copies the source there. Choosing the source itself writes nothing and gives its path.
QCoro::Task<std::optional<QString>> saveFileAs(QString sourcePath, QString suggestedName, QString dialogTitle);
QCoro::Task<std::optional<QString>> saveBytesAs(QString suggestedName, QByteArray bytes, QString dialogTitle);
