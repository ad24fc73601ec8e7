// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "repo/picked_file.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <cstdint>

class QMimeData;

// What a paste into the composer gives: files to confirm and send, or else the text to insert.
// Files written for the paste sit in `temporaryFolder`, which the caller removes with
// removeTemporaryFolder once the send dialog is done, sent or not.
struct PastedContent
{
    QList<PickedFile> files;
    QString temporaryFolder;
    QString text;
};

// Copied files that still exist, else a copied picture (written as "image_<ms>.png" into a new
// "vr_paste" folder off the UI thread), else the text. A picture that cannot be written falls
// back to the text. Read the clipboard's data on the UI thread and pass it here.
QCoro::Task<PastedContent> pastedContent(const QMimeData &clipboard, int64_t nowMs);
// An image the input method inserted, as one file in a new "vr_insert" folder, named by its
// type; no files when there are no bytes or they cannot be written.
QCoro::Task<PastedContent> insertedContent(QString mimeType, QByteArray bytes, int64_t nowMs);

// "image_", the milliseconds, "." and the extension.
QString pastedImageName(int64_t nowMs, const QString &extension);
// "gif", "webp" and "jpg" for their types; "png" for any other.
QString insertedImageExtension(const QString &mimeType);
