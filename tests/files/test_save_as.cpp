// SPDX-License-Identifier: GPL-3.0-or-later
#include "files_fixture.h"
#include "test_registry.h"

#include "ui/recording_ui_host.h"

#include "i18n.h"
#include "ui/files/files_bridge.h"
#include "ui/files/save_as.h"
#include "ui/files/settings_picks.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

namespace {

// Byte i is (i * 131 + 7) % 251, which gives 7, 138, 18, 149 and so on. The pattern repeats every
// 251 bytes, a length that fits no power-of-two chunk evenly, so a chunk that is dropped, doubled
// or swapped changes the content.
QByteArray sample(qsizetype size)
{
    // The loop below sets each byte, so the array need not be cleared first.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + 7) % 251);
    return bytes;
}

} // namespace

// Covers saving from the copying functions up to the bridge that QML calls. Each test scripts the
// picker's answer before the call, then compares the returned path and the bytes on disk. The
// rules under test are that a cancel writes nothing and that a failed copy harms neither the
// source nor an existing target.
class TestSaveAs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Both ways of saving, from a file and from bytes, take a cancel as an ordinary empty answer
    // and not as an error. The folder listing then shows that only the source is there.
    void cancelledSaveLeavesNoFile()
    {
        FilesFixture files;
        const QString source = files.write(QStringLiteral("source.bin"), "abc");
        files.picker.cancel();
        QCOMPARE(resultOf(saveFileAs(source, QStringLiteral("copy.bin"), QStringLiteral("Save as"))), std::nullopt);
        files.picker.cancel();
        QCOMPARE(resultOf(saveBytesAs(QStringLiteral("copy.bin"), "abc", QStringLiteral("Save as"))), std::nullopt);
        QCOMPARE(QDir(files.dir.path()).entryList(QDir::Files), QStringList{"source.bin"});
    }

    // A copy larger than one chunk, onto a new file and over an old longer one.
    void copyIsExact_data()
    {
        QTest::addColumn<bool>("targetExists");
        QTest::newRow("new file") << false;
        QTest::newRow("replaces a longer file") << true;
    }
    void copyIsExact()
    {
        QFETCH(bool, targetExists);
        FilesFixture files;
        // 3 MiB plus 17 bytes, 3145745 in all, so copying in power-of-two chunks ends with a short
        // piece that must not be lost or padded.
        const QByteArray content = sample((3 << 20) + 17);
        const QString source = files.write(QStringLiteral("source.bin"), content);
        const QString target = files.dir.filePath(QStringLiteral("saved.bin"));
        // The old target is 5 MiB, longer than the new content, so any tail left behind would make
        // the comparison fail.
        if (targetExists)
            writeTestFile(target, sample(5 << 20));
        files.picker.choose({target});
        QCOMPARE(resultOf(saveFileAs(source, QStringLiteral("saved.bin"), QStringLiteral("Save as"))), target);
        QCOMPARE(readTestFile(target), content);
        QCOMPARE(readTestFile(source), content);
        // No temporary is left beside it.
        QCOMPARE(QDir(files.dir.path()).entryList(QDir::Files), (QStringList{"saved.bin", "source.bin"}));
    }

    // The only copy survives being chosen as its own target, by its path or through a link.
    void saveOntoTheSourceKeepsIt_data()
    {
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("same path") << false;
        QTest::newRow("through a symbolic link") << true;
    }
    void saveOntoTheSourceKeepsIt()
    {
        QFETCH(bool, throughLink);
        FilesFixture files;
        const QByteArray content = sample(70000);
        const QString source = files.write(QStringLiteral("attachment.jpg"), content);
        QString chosen = source;
        if (throughLink) {
            chosen = files.dir.filePath(QStringLiteral("link.jpg"));
            // Creates chosen as a link that points to source, so two different paths lead to the
            // same file.
            QVERIFY(QFile::link(source, chosen));
        }
        files.picker.choose({chosen});
        // The answer is the path the user chose, not the file the link resolves to.
        QCOMPARE(resultOf(saveFileAs(source, QStringLiteral("attachment.jpg"), QStringLiteral("Save as"))), chosen);
        // Opening the target for writing would empty the source before a byte of it was read, so
        // source and target must be recognised as one file even when their paths differ.
        QCOMPARE(readTestFile(source), content);
    }

    // A copy that fails reaches the caller and leaves the old target whole.
    void failedCopyKeepsTheOldTarget()
    {
        FilesFixture files;
        const QString target = files.write(QStringLiteral("old.txt"), "old");
        files.picker.choose({target});
        // gone.txt is never created, so the copy fails on its source. The target keeps "old" only
        // if it is not emptied before the source has been opened.
        const QString outcome =
            outcomeOf(saveFileAs(files.dir.filePath(QStringLiteral("gone.txt")), QStringLiteral("old.txt"), QString()));
        // Only the start of the message is fixed here; the full text is printed when the check
        // fails.
        QVERIFY2(outcome.startsWith(QStringLiteral("FileSystemException: Cannot open file")), qPrintable(outcome));
        QCOMPARE(readTestFile(target), QByteArray("old"));
    }

    // Names from peers are made safe before the dialog sees them, so it never refuses them.
    void suggestedNamesAreMadeSafe_data()
    {
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<QString>("offered");
        // Each of the four reserved characters becomes one underscore: the colon after a, the
        // question mark and the opening bracket after b, and the closing bracket after c.
        QTest::newRow("reserved characters") << "a:b?<c>.txt" << "a_b__c_.txt";
        // Only the last part of a path is kept, so a suggested name cannot lead out of the folder
        // the dialog shows.
        QTest::newRow("a path") << "../../etc/passwd" << "passwd";
        // Windows reserves the name con whatever its extension, so the underscore goes before the
        // dot, where it changes the name itself.
        QTest::newRow("device name") << "con.txt" << "con_.txt";
        QTest::newRow("percent stays") << "50% off.pdf" << "50% off.pdf";
    }
    // The dialog is cancelled each time because only the name it was offered matters. Both ways of
    // saving must clean the name alike.
    void suggestedNamesAreMadeSafe()
    {
        QFETCH(QString, suggested);
        QFETCH(QString, offered);
        FilesFixture files;
        const QString source = files.write(QStringLiteral("s.txt"), "s");
        files.picker.cancel();
        resultOf(saveFileAs(source, suggested, QStringLiteral("Save as")));
        files.picker.cancel();
        resultOf(saveBytesAs(suggested, "x", QStringLiteral("Export")));
        QCOMPARE(files.picker->asked.size(), 2);
        QCOMPARE(files.picker->asked[0].fileName, offered);
        QCOMPARE(files.picker->asked[1].fileName, offered);
        QCOMPARE(files.picker->asked[1].dialogTitle, QStringLiteral("Export"));
    }

    void bytesAreWrittenWhereChosen()
    {
        FilesFixture files;
        const QString target = files.dir.filePath(QStringLiteral("backup.vrb"));
        files.picker.choose({target});
        QCOMPARE(resultOf(saveBytesAs(QStringLiteral("backup.vrb"), "backup bytes", QStringLiteral("Export"))), target);
        QCOMPARE(readTestFile(target), QByteArray("backup bytes"));
    }

    // From QML: where the copy went, or the failure's snack bar; a cancel says nothing.
    void bridgeSavesAndReports()
    {
        FilesFixture files;
        RecordingUiHost host;
        ui_services::install(nullptr, &host);
        // The host is a local object, so it has to be uninstalled before it is destroyed. The
        // guard is declared after it and therefore runs first, also when a failing check leaves
        // the test early.
        const auto uninstall = qScopeGuard([] { RecordingUiHost::uninstall(); });
        const QString source = files.write(QStringLiteral("photo.jpg"), "jpeg");
        const QString target = files.dir.filePath(QStringLiteral("copy.jpg"));
        FilesBridge bridge;
        // Connected before the first call, since a spy records only the signals sent after it was
        // created.
        QSignalSpy saved(&bridge, &FilesBridge::saved);

        files.picker.choose({target});
        bridge.saveFileAs(source, QStringLiteral("photo.jpg"));
        // The bridge's call returns no result to wait for, so the test polls for the signal.
        QTRY_COMPARE(saved.size(), 1);
        QCOMPARE(saved[0][0].toString(), target);
        QCOMPARE(readTestFile(target), QByteArray("jpeg"));
        QCOMPARE(files.picker->asked[0].dialogTitle, ::tr(QStringLiteral("save_as")));
        QCOMPARE(host.snacks, QStringList{::tr(QStringLiteral("saved_to"), {{QStringLiteral("path"), target}})});

        // The target now exists with "jpeg" in it. The failed copy that follows must leave it so,
        // which the last check of the test confirms.
        files.picker.choose({target});
        bridge.saveFileAs(files.dir.filePath(QStringLiteral("gone.jpg")), QStringLiteral("gone.jpg"));
        QTRY_COMPARE(host.snacks.size(), 2);
        QCOMPARE(host.snacks[1], ::tr(QStringLiteral("error_generic")));

        files.picker.cancel();
        bridge.saveFileAs(source, QStringLiteral("photo.jpg"));
        QTRY_COMPARE(files.picker->asked.size(), 3);
        // Nothing should happen after a cancel, and that cannot be waited for. Once the dialog has
        // been asked, the event loop is run so that a wrong signal or snack bar would have time to
        // arrive.
        spinEventLoop();
        // Still the one signal from the first save: neither the failed copy nor the cancel reports
        // a saved file.
        QCOMPARE(saved.size(), 1);
        QCOMPARE(host.snacks.size(), 2);
        QCOMPARE(readTestFile(target), QByteArray("jpeg"));
    }

    // The settings pages' picks: their filters, and copies of content without a path that stay.
    void settingsPicks()
    {
        FilesFixture files;
        const QString photo = files.write(QStringLiteral("me.webp"), "webp");
        files.picker.choose({photo});
        QCOMPARE(resultOf(pickImagePath()), photo);
        files.picker.cancel();
        QCOMPARE(resultOf(pickVideoOrGifPath()), std::nullopt);
        files.picker.choose({photo});
        // This pick answers with the file's content and not its path, and with nothing on cancel,
        // so an empty file and a cancel stay distinct.
        QCOMPARE(resultOf(pickFileBytes()), QByteArray("webp"));
        files.picker.cancel();
        QCOMPARE(resultOf(pickFileBytes()), std::nullopt);

        const QList<OpenSaveFileArgs> &asked = files.picker->asked;
        // One request per pick, in the order of the calls. The fourth repeats the third, so only
        // the first three are looked at.
        QCOMPARE(asked.size(), 4);
        QCOMPARE(asked[0].type, FileType::Image);
        QCOMPARE(asked[1].type, FileType::Custom);
        QCOMPARE(asked[1].allowedExtensions, (QStringList{"mp4", "mov", "m4v", "webm", "mkv", "gif"}));
        QCOMPARE(asked[2].type, FileType::Any);
        QVERIFY(!asked[0].allowMultiple && !asked[1].allowMultiple && !asked[2].allowMultiple);
    }
};

VARNEL_TEST(TestSaveAs)
#include "test_save_as.moc"
