// SPDX-License-Identifier: GPL-3.0-or-later
#include "files_fixture.h"
#include "test_registry.h"

#include "ui/files/picked_from_paths.h"
#include "ui/files/send_picks.h"

#include <QTest>

// Drives the two ways a file gets ready for sending, the file dialog and dropped paths, over real
// files in temporary folders. Dialog tests first script the fixture's picker, then run
// pickFilesForSending to its end with resultOf and compare the picks; drop tests hand paths
// straight to pickedFromPaths. A pick with a path of its own points at the user's file, while one
// marked temporary points at a copy that deleteTemporaryPicks has to remove. The tests therefore
// check both that copies go and that originals stay.
class TestSendPicks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // In the dialog's order, with the file system's sizes and types by name; nothing copied.
    void pickedInOrderWithoutCopies()
    {
        FilesFixture files;
        const QString report = files.write(QStringLiteral("report.PDF"), QByteArray(1500, 'r'));
        const QString plain = files.write(QStringLiteral("README"), "hello");
        const QString odd = files.write(QStringLiteral("50% off %20.png"), "p");
        // The choice follows neither the order of creation nor that of names or sizes, so a list
        // sorted on the way would fail below.
        files.picker.choose({plain, odd, report});
        const QList<PickForSending> picks = resultOf(pickFilesForSending());
        QCOMPARE(picks.size(), 3);
        // The upper-case "PDF" still has to give application/pdf, and a name without extension
        // gives the general type although its content is text.
        const QList<std::tuple<QString, QString, int64_t, QString>> expected = {
            {plain, "README", 5, "application/octet-stream"},
            {odd, "50% off %20.png", 1, "image/png"},
            {report, "report.PDF", 1500, "application/pdf"}};
        // A size mismatch has already left the function at the QCOMPARE above, so the index stays
        // inside the expected list.
        for (qsizetype i = 0; i < picks.size(); ++i) {
            const auto &[path, name, size, mime] = expected[i];
            QCOMPARE(picks[i].file.path, path);
            QCOMPARE(picks[i].file.name, name);
            QCOMPARE(picks[i].file.size, size);
            QCOMPARE(picks[i].file.mime, mime);
            QVERIFY(!picks[i].temporary);
        }
        // None of these picks is temporary, so the clean-up must leave the user's own files alone.
        resultOf(deleteTemporaryPicks(picks));
        QVERIFY(QFileInfo::exists(plain) && QFileInfo::exists(odd) && QFileInfo::exists(report));
    }

    // Cancelling ends the task with an empty list, so a caller needs no separate case for it.
    void cancelGivesAnEmptyList()
    {
        FilesFixture files;
        files.picker.cancel();
        QVERIFY(resultOf(pickFilesForSending()).isEmpty());
    }

    // Content without a path is copied into a private folder of its own, which the clean-up removes.
    void contentWithoutPathIsCopiedAside()
    {
        FilesFixture files;
        const QString kept = files.write(QStringLiteral("kept.txt"), "kept");
        // Folders that were there before the test are counted too, so later checks compare with
        // this list and not with zero.
        const QStringList before = temporaryFolders(QStringLiteral("vr_pick_"));
        // Three cases in one choice: content whose stated length (4242) differs from its 10 bytes,
        // a file with a path, and content without a length.
        files.picker->handOut.push_back(
            {std::make_shared<ContentPlatformFile>(QStringLiteral("photo 1.jpg"), QByteArray("jpeg bytes"), 4242),
             WindowsPlatformFile::fromPath(kept),
             std::make_shared<ContentPlatformFile>(QStringLiteral("notes"), QByteArray("abc"), std::nullopt)});
        const QList<PickForSending> picks = resultOf(pickFilesForSending());
        QCOMPARE(picks.size(), 3);
        // Only the two without a path are copied, and the file between them keeps its place.
        QVERIFY(picks[0].temporary && !picks[1].temporary && picks[2].temporary);
        QCOMPARE(picks[0].file.name, "photo 1.jpg");
        QCOMPARE(picks[0].file.mime, "image/jpeg");
        // The dialog's length comes first; the file system answers only when it has none.
        QCOMPARE(picks[0].file.size, 4242);
        // No length was given here, so the 3 comes from the copied "abc".
        QCOMPARE(picks[2].file.size, 3);
        QCOMPARE(readTestFile(picks[0].file.path), QByteArray("jpeg bytes"));
        for (const PickForSending &pick : {picks[0], picks[2]}) {
            // The first absolutePath gives the folder holding the copy; asked again of that
            // folder, it gives the parent, which must be the temporary directory.
            const QFileInfo folder(QFileInfo(pick.file.path).absolutePath());
            QVERIFY(folder.fileName().startsWith(QStringLiteral("vr_pick_")));
            // Canonical paths on both sides, as the temporary directory may be reached through a
            // symbolic link.
            QCOMPARE(QDir(folder.absolutePath()).canonicalPath(), QDir(QDir::tempPath()).canonicalPath());
            QVERIFY(isPrivateFolder(folder.absoluteFilePath()));
        }
        // Two copies make two folders, so two contents of the same name cannot overwrite each
        // other.
        QCOMPARE(temporaryFolders(QStringLiteral("vr_pick_")).size(), before.size() + 2);

        resultOf(deleteTemporaryPicks(picks));
        QCOMPARE(temporaryFolders(QStringLiteral("vr_pick_")), before);
        QCOMPARE(readTestFile(kept), QByteArray("kept"));
    }

    // Kept exactly as the file system spells them: a "%" is never decoded.
    void droppedPathsWithOddNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("spaces") << "my  holiday photo.jpg";
        QTest::newRow("non-ASCII") << "отчёт 2024 — итог.pdf";
        QTest::newRow("escaped space") << "a%20b.pdf";
        QTest::newRow("percent") << "50% off.pdf";
        QTest::newRow("emoji") << "🎉 party.mp4";
        QTest::newRow("no extension") << "Makefile";
    }
    // Each row becomes a real file of five bytes. QUrl::fromLocalFile escapes a "%" as "%25", so
    // "a%20b.pdf" comes back as itself only if the way to a path undoes exactly that one step; a
    // second decoding would give "a b.pdf".
    void droppedPathsWithOddNames()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        writeTestFile(path, "12345");
        // As a drop hands them over: URLs first, then paths.
        const QStringList paths = localPathsOf({QUrl::fromLocalFile(path)});
        QCOMPARE(paths, QStringList{path});
        const QList<PickedFile> picked = pickedFromPaths(paths);
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked[0].name, name);
        QCOMPARE(picked[0].path, path);
        QCOMPARE(picked[0].size, 5);
    }

    void missingPathsAndFoldersAreSkipped()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a.txt"));
        const QString b = dir.filePath(QStringLiteral("b.txt"));
        writeTestFile(a, "a");
        writeTestFile(b, "bb");
        // A folder with a file's extension: it has to be skipped for what it is, not for its name.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.txt")));
        const QList<PickedFile> picked =
            pickedFromPaths({b, dir.filePath(QStringLiteral("missing.txt")), dir.filePath(QStringLiteral("folder.txt")), QString(), a});
        QCOMPARE(picked.size(), 2);
        // The remaining two keep the order given, b before a.
        QCOMPARE(picked[0].path, b);
        QCOMPARE(picked[1].path, a);
        // A web address names no local file, so it yields no path at all.
        QVERIFY(localPathsOf({QUrl(QStringLiteral("https://example.org/a.txt"))}).isEmpty());
    }

    // A 2 GB file is measured by the file system: neither path reads it.
    void largeFileIsMeasuredWithoutReading()
    {
        FilesFixture files;
        const QString path = files.dir.filePath(QStringLiteral("huge.iso"));
        QFile huge(path);
        QVERIFY(huge.open(QIODevice::WriteOnly));
        // The cast comes before the shift: 2 << 30 is 2147483648, one more than a 32-bit int
        // holds. The same number shows up any size cut to 32 bits on the way.
        const qint64 size = qint64(2) << 30;
        QVERIFY(huge.resize(size));
        huge.close();
        // Taken once the file is complete, so only what the two paths read is counted.
        const std::optional<qint64> readBefore = bytesReadByProcess();

        const QList<PickedFile> dropped = pickedFromPaths({path});
        files.picker.choose({path});
        const QList<PickForSending> picked = resultOf(pickFilesForSending());

        QCOMPARE(dropped.size(), 1);
        QCOMPARE(dropped[0].size, size);
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked[0].file.size, size);
        QVERIFY(!picked[0].temporary);
        // Skipped only now, so the sizes are checked even where reads are not counted.
        if (!readBefore)
            QSKIP("the system does not count the bytes a process reads");
        // The count covers the whole process, hence an allowance of 64 MiB for unrelated reads;
        // reading the file would add 2 GiB, 32 times as much.
        QVERIFY2(*bytesReadByProcess() - *readBefore < (qint64(64) << 20), "the file was read");
    }
};

VARNEL_TEST(TestSendPicks)
#include "test_send_picks.moc"
