// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// The name the save dialog offers for a profile photo: the user name (or "photo") without path
// separators and characters Windows reserves, "_", the photo's position (index + 1) and the
// extension its first bytes show: "gif" for more than 3 bytes starting "GI", "jpg" and "webp"
// for their signatures, else "png".
QString suggestedSaveName(const QString &username, int index, const QByteArray &bytes);
