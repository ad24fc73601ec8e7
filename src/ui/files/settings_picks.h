// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

// One file for the settings pages; nothing when cancelled. A file without a local path is copied
// into a new "vr_pick_" folder and that copy's path given; such copies stay, since the caller
// keeps using the path.

// Images (profile photo, chat wallpaper).
QCoro::Task<std::optional<QString>> pickImagePath();
// mp4, mov, m4v, webm, mkv or gif (animated profile photo).
QCoro::Task<std::optional<QString>> pickVideoOrGifPath();
// Any file's content (the backup to restore), read off the UI thread.
QCoro::Task<std::optional<QByteArray>> pickFileBytes();
