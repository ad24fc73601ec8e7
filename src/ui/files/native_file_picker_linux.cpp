// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/files/native_file_picker.h"

#include "ui/files/qt_file_dialog_picker.h"

// Makes QFileDialog the picker by handing FilePickerPlatform a new QtFileDialogPicker.
void installNativeFilePicker()
{
    FilePickerPlatform::setInstance(std::make_unique<QtFileDialogPicker>());
}
