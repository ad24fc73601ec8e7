// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/files/qt_file_dialog_picker.h"

#include "core/completion.h"
#include "core/errors.h"

#include <QApplication>
#include <QFileDialog>

#include <memory>

// Shows a QFileDialog for an open or save request and turns its signals into an awaited answer.
// showDialog sets the dialog up from the arguments, with qtNameFilter rewriting each filter for
// Qt, then waits on a Completion that the dialog's connections fill. An accepted dialog gives the
// selected paths; a rejected or destroyed one gives nothing.
QString QtFileDialogPicker::qtNameFilter(const FileFilter &filter)
{
    const qsizetype open = filter.name.indexOf(QStringLiteral(" ("));
    // A name without " (" is the label as a whole: "Text" with "*.txt;;*.md" becomes "Text (*.txt
    // *.md)", the empty part skipped.
    const QString label = open < 0 ? filter.name : filter.name.left(open);
    QStringList patterns = filter.pattern.split(u';', Qt::SkipEmptyParts);
    for (QString &pattern : patterns) {
        if (pattern == u"*.*")
            pattern = QStringLiteral("*");
    }
    return label + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

QCoro::Task<std::optional<QStringList>> QtFileDialogPicker::showDialog(OpenSaveFileArgs args)
{
    // The cast also fails for a plain QGuiApplication, under which widgets cannot be created.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        throw StateError(QStringLiteral("file dialogs need a QApplication"));

    auto *dialog = new QFileDialog(nullptr, titleOf(args));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QStringList nameFilters;
    for (const FileFilter &filter : filtersFor(args.type, args.allowedExtensions.value_or(QStringList())))
        nameFilters.append(qtNameFilter(filter));
    dialog->setNameFilters(nameFilters);
    if (args.kind == OpenSaveFileArgs::Kind::Save) {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setOption(QFileDialog::DontConfirmOverwrite, !args.confirmOverwrite);
        if (const auto extension = resolveDefaultExtension(args.allowedExtensions.value_or(QStringList()), args.fileName))
            dialog->setDefaultSuffix(*extension);
        if (args.fileName)
            dialog->selectFile(*args.fileName);
    } else {
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(args.allowMultiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }

    // Shared, because the destroyed signal can arrive after this coroutine has ended and its
    // lambda still needs the object.
    auto answer = std::make_shared<Completion<std::optional<QStringList>>>();
    // Closing only schedules the deletion, so the dialog is still alive here and its selection can
    // be read.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answer](int result) {
        if (result == QDialog::Accepted)
            answer->setValue(dialog->selectedFiles());
        else
            answer->setValue(std::nullopt);
    });
    // A dialog closed with the program still answers; a second answer is ignored.
    QObject::connect(dialog, &QObject::destroyed, [answer] { answer->setValue(std::nullopt); });
    // open() returns at once, so the connections above must already be in place.
    dialog->open();
    co_await answer->ready();
    co_return answer->take();
}
