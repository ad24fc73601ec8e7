// SPDX-License-Identifier: GPL-3.0-or-later
#include "files_fixture.h"
#include "test_registry.h"

#include "ui/files/file_picker.h"
#include "ui/files/qt_file_dialog_picker.h"

#include <QApplication>
#include <QFileDialog>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Waits for the one open QFileDialog.
QFileDialog *openDialog()
{
    // Stays null when the wait times out, so callers check the result before they use it.
    QFileDialog *found = nullptr;
    (void)QTest::qWaitFor([&] {
        // The dialog is opened without a parent, so it is found among the application's top-level
        // widgets. The visibility check passes over a dialog that was already answered but not yet
        // destroyed, which matters when a test opens a second one.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QFileDialog *>(widget);
            if (dialog && dialog->isVisible())
                found = dialog;
        }
        return found != nullptr;
    });
    return found;
}

QStringList pathsOf(const QList<PlatformFilePtr> &files)
{
    QStringList paths;
    for (const PlatformFilePtr &file : files)
        paths.append(file->path().value_or(QStringLiteral("<none>")));
    return paths;
}

} // namespace

// Exercises picking at three depths: the FilePicker calls with no platform instance, the same
// calls answered by the fixture's scripted picker, and a real QFileDialog driven by the test. The
// scripted picker keeps the arguments of each request in asked, which is how a test tells a
// refused call from a cancelled one. Values are read through resultOf, errors are compared as text
// through outcomeOf.
class TestFilePicker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Until start-up installs the system's dialogs, every call says so instead of doing nothing.
    void defaultInstanceRefuses()
    {
        // The instance is shared by the whole process, so the replaced one is kept here and moved
        // back at the end for the tests that follow.
        auto previous = FilePickerPlatform::setInstance(nullptr);
        QCOMPARE(outcomeOf(FilePicker::pickFiles()), "Bad state: pickFiles() has not been implemented.");
        QCOMPARE(outcomeOf(FilePicker::pickFile()), "Bad state: pickFile() has not been implemented.");
        QCOMPARE(outcomeOf(FilePicker::saveFile("x", std::nullopt, QStringLiteral("a.txt"))),
                 "Bad state: saveFile() has not been implemented.");
        FilePickerPlatform::setInstance(std::move(previous));
    }

    // Cancel and a failing dialog answer alike: an empty list, nothing, and no file written.
    void cancelAndFailureAnswerWithNothing_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("cancel") << false;
        QTest::newRow("failing dialog") << true;
    }
    void cancelAndFailureAnswerWithNothing()
    {
        QFETCH(bool, fails);
        FilesFixture files;
        // Run again before each of the three calls, so that each dialog has its own scripted
        // answer.
        const auto script = [&] { fails ? files.picker.fail() : files.picker.cancel(); };
        script();
        QVERIFY(resultOf(FilePicker::pickFiles()).isEmpty());
        script();
        // FileType::Custom needs at least one extension. Without "gif" the call would be refused
        // before any dialog, and the count of three at the end would not be reached.
        QVERIFY(!resultOf(FilePicker::pickFile(QStringList{"gif"}, FileType::Custom)));
        script();
        const QString target = files.dir.filePath(QStringLiteral("out.bin"));
        QVERIFY(!resultOf(FilePicker::saveFile("bytes", QStringLiteral("Save it"), QStringLiteral("out.bin"))));
        QVERIFY(!QFileInfo::exists(target));
        // Three recorded requests show that each call got as far as its dialog, so the empty
        // answers come from the cancel or the failure and not from an earlier exit.
        QCOMPARE(files.picker->asked.size(), 3);
    }

    // What each dialog is asked for: open dialogs keep their fixed title, save asks before replacing.
    void dialogArguments()
    {
        FilesFixture files;
        const QString a = files.write(QStringLiteral("a.txt"), "a");
        const QString b = files.write(QStringLiteral("b.txt"), "b");
        const QString c = files.write(QStringLiteral("c.txt"), "c");
        // The order c, a, b is neither alphabetical nor the order of creation, so an answer that
        // was sorted on the way would fail the comparison.
        files.picker.choose({c, a, b});
        QCOMPARE(pathsOf(resultOf(FilePicker::pickFiles())), (QStringList{c, a, b}));
        // Two files are chosen although pickFile() gives only one: the first, a, is the answer.
        files.picker.choose({a, b});
        const PlatformFilePtr one = resultOf(FilePicker::pickFile(QStringList{"mp4", "gif"}, FileType::Custom));
        QVERIFY(one);
        QCOMPARE(one->path(), a);
        // The request is recorded even when the dialog is cancelled, which is enough to check its
        // arguments.
        files.picker.cancel();
        resultOf(FilePicker::chooseSaveLocation(std::nullopt, QStringLiteral("report.pdf")));

        // Indexes follow the order of the calls above: 0 is pickFiles(), 1 is pickFile(), 2 is
        // chooseSaveLocation().
        const QList<OpenSaveFileArgs> &asked = files.picker->asked;
        QCOMPARE(asked.size(), 3);
        QVERIFY(asked[0].allowMultiple);
        QCOMPARE(asked[0].type, FileType::Any);
        QCOMPARE(DialogFilePicker::titleOf(asked[0]), "Select File");
        QVERIFY(!asked[1].allowMultiple);
        QCOMPARE(asked[1].type, FileType::Custom);
        QCOMPARE(asked[1].allowedExtensions, (QStringList{"mp4", "gif"}));
        QCOMPARE(asked[2].kind, OpenSaveFileArgs::Kind::Save);
        QVERIFY(asked[2].confirmOverwrite);
        QCOMPARE(asked[2].fileName, QStringLiteral("report.pdf"));
        // No title was passed (std::nullopt), so the fixed save title is used. A given title
        // replaces it, as the "Export" case further down shows.
        QCOMPARE(DialogFilePicker::titleOf(asked[2]), "Save File");
    }

    // Refused before any dialog shows, and the caller hears why.
    void refusedArgumentsReachTheCaller()
    {
        FilesFixture files;
        // At this level a name with reserved characters, here the colon and the question mark, is
        // an error and is not repaired. Callers that take names from elsewhere clean them first,
        // as saveFileAs() does.
        QCOMPARE(outcomeOf(FilePicker::saveFile("x", std::nullopt, QStringLiteral("a:b?.txt"))),
                 "Invalid argument: Reserved characters may not be used in file names.");
        QCOMPARE(outcomeOf(FilePicker::pickFile(std::nullopt, FileType::Custom)),
                 "Invalid argument: If type is set to FileType.custom, allowedExtensions cannot be null or empty.");
        QVERIFY(files.picker->asked.isEmpty());
    }

    // The old file holds 10000 bytes and the new content 3. Writing over the start without
    // truncating would leave 9997 old bytes behind "new" and fail the comparison.
    void saveFileReplacesTheChosenFileWhole()
    {
        FilesFixture files;
        const QString target = files.write(QStringLiteral("old.txt"), QByteArray(10000, 'o'));
        files.picker.choose({target});
        const std::optional<QUrl> saved = resultOf(FilePicker::saveFile("new", QStringLiteral("Export"), QStringLiteral("old.txt")));
        QCOMPARE(saved, QUrl::fromLocalFile(target));
        QCOMPARE(readTestFile(target), QByteArray("new"));
        QCOMPARE(DialogFilePicker::titleOf(files.picker->asked.first()), "Export");
    }

    // The path is kept literally and only the URI is percent-encoded: in "50% off.pdf" the percent
    // sign becomes %25 and the space %20 in text(), while name() and path() give it back
    // unchanged.
    void platformFileFromPath()
    {
        // fromPath() is a plain call but outcomeOf() reads a task. The co_return turns the lambda
        // into a coroutine, so the exception is carried by the task and arrives as text.
        QCOMPARE(outcomeOf([]() -> QCoro::Task<QString> {
                     WindowsPlatformFile::fromPath(QString());
                     co_return QString();
                 }()),
                 "Invalid argument: path cannot be empty when creating WindowsPlatformFile");
        const auto file = WindowsPlatformFile::fromPath(QStringLiteral("/tmp/50% off.pdf"));
        QCOMPARE(file->name(), "50% off.pdf");
        QCOMPARE(file->path(), QStringLiteral("/tmp/50% off.pdf"));
        QCOMPARE(file->text(), "WindowsPlatformFile(name: 50% off.pdf, uri: file:///tmp/50%25%20off.pdf)");
        // Two separate objects are compared, so equality has to rest on what they describe and not
        // on their identity.
        QVERIFY(*file == *WindowsPlatformFile::fromPath(QStringLiteral("/tmp/50% off.pdf")));
        QVERIFY(!(*file == *WindowsPlatformFile::fromPath(QStringLiteral("/tmp/50 off.pdf"))));
        // The test creates no file at this path, and length() then answers with nothing instead of
        // an error.
        QCOMPARE(resultOf(file->length()), std::nullopt);
    }

    // The dialog the Linux build shows, driven as a user would: filters, modes, answers.
    void qtDialogOpenAndSave()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a b.txt"));
        writeTestFile(a, "a");
        QtFileDialogPicker picker;

        std::optional<QList<PlatformFilePtr>> picked;
        // The pointers are parameters and not captures: a coroutine copies its parameters into its
        // own frame, while captures stay in the lambda object and are valid only as long as that
        // object lives.
        auto pick = [](QtFileDialogPicker *p, std::optional<QList<PlatformFilePtr>> *into) -> QCoro::Task<void> {
            *into = co_await p->pickFiles();
        };
        // The coroutine runs up to the open dialog and suspends there. The task is kept in a
        // variable while the test answers the dialog, and picked is filled once the coroutine
        // resumes.
        QCoro::Task<void> pickTask = pick(&picker, &picked);
        QFileDialog *dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), "Select File");
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
        QCOMPARE(dialog->nameFilters(), QStringList{"All Files (*)"});
        QVERIFY(!dialog->parentWidget());
        // The folder is set first because the file is then selected by its bare name, which is
        // looked up in the dialog's current folder.
        dialog->setDirectory(dir.path());
        dialog->selectFile(QFileInfo(a).fileName());
        // QFileDialog makes accept() protected, while in QDialog it is public. The call is
        // virtual, so the file dialog's own version still runs and collects the selection.
        static_cast<QDialog *>(dialog)->accept();
        QTRY_VERIFY(picked.has_value());
        QCOMPARE(pathsOf(*picked), QStringList{a});

        // The outer optional stays empty until the coroutine has finished, the inner one is empty
        // when the user cancels. A single optional could not tell "cancelled" from "not answered
        // yet".
        std::optional<std::optional<QString>> saved;
        auto save = [](QtFileDialogPicker *p, std::optional<std::optional<QString>> *into) -> QCoro::Task<void> {
            *into = co_await p->chooseSaveLocation(QStringLiteral("Export"), QStringLiteral("report.pdf"));
        };
        QCoro::Task<void> saveTask = save(&picker, &saved);
        dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), "Export");
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        // Derived from the suggested name: "report.pdf" gives "pdf", which the dialog appends when
        // the user types a name without an extension.
        QCOMPARE(dialog->defaultSuffix(), "pdf");
        QVERIFY(!dialog->testOption(QFileDialog::DontConfirmOverwrite));
        dialog->reject();
        QTRY_VERIFY(saved.has_value());
        QCOMPARE(*saved, std::nullopt);
    }
};

VARNEL_TEST(TestFilePicker)
#include "test_file_picker.moc"
