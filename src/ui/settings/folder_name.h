// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

struct ChatFolder;

// What a folder is called on its tab and in the settings: its own name, or for a folder without
// one the translation of "folder_<id>", so that the default folders follow the language.
QString folderName(const ChatFolder &folder);
