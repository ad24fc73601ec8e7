// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Installs the system's file dialogs as FilePickerPlatform::instance: the shell's common item
// dialogs on Windows, QFileDialog elsewhere. Once at start-up, before any dialog.
void installNativeFilePicker();
