// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/files/file_picker_platform.h"

#include <QString>
#include <QStringList>

// The file dialogs through QFileDialog: the desktop's own dialog where the platform theme has
// one (GTK, KDE or the desktop portal), Qt's otherwise. Each dialog is its own window without an
// owner, opened with open() and answered when it finishes, so the main window stays usable.
// Needs a QApplication; without one the dialog fails (and so answers with nothing).
class QtFileDialogPicker final : public DialogFilePicker
{
public:
    // Qt writes filters as "Label (*.a *.b)" and cuts patterns at spaces, not at the commas our
    // display names hold: "Videos (*.avi,*.flv)" | "*.avi;*.flv" gives "Videos (*.avi *.flv)".
    // "*.*" becomes "*", so that files without an extension show too.
    static QString qtNameFilter(const FileFilter &filter);

protected:
    QCoro::Task<std::optional<QStringList>> showDialog(OpenSaveFileArgs args) override;
};
