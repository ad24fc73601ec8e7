// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>

// A local file on its way to being sent: made by the pickers, drag and drop, paste and the
// recorders; taken by the send dialog and by sendFiles. The path must stay valid until the
// send has copied the file.
struct PickedFile
{
    QString path;
    QString name; // as sent; voice and round notes carry their data in it
    int64_t size = 0;
    QString mime;
};
