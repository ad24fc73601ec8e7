// SPDX-License-Identifier: GPL-3.0-or-later
#include "files_fixture.h"
#include "test_registry.h"

#include "ui/files/paste.h"
#include "ui/files/temporary_folders.h"

#include <QBuffer>
#include <QImage>
#include <QMimeData>
#include <QTest>

namespace {

// One fixed time is passed to the calls below, so the names made from it can be written out in
// full, such as image_1734300000123.png.
constexpr int64_t pastedAt = 1734300000123;

// The buffer writes straight into bytes, so bytes is declared first and outlives it. Encoding the
// same image again gives the same bytes, which the paste test relies on.
QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A single opaque colour survives the lossless PNG encoding exactly, so any pixel can be checked
// afterwards. At 8 by 8 the pixel (3, 3) used below lies well inside.
QImage redSquare()
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
}

} // namespace

// Checks what becomes of clipboard and inserted content: existing files are passed on by their own
// path, pictures are written into a new temporary folder, and text stays text. When
// temporaryFolder is set, the caller has to hand it to removeTemporaryFolder() once the files are
// no longer needed; an empty one means there is nothing to remove.
class TestPaste : public QObject
{
    Q_OBJECT

    // A pasted or inserted file sits alone in a private folder with the prefix, under its name.
    static void checkWrittenAside(const PastedContent &content, const QString &prefix, const QString &name)
    {
        // Checked first because the lines below read files[0].
        QCOMPARE(content.files.size(), 1);
        QCOMPARE(content.files[0].name, name);
        QCOMPARE(QFileInfo(content.files[0].path).absolutePath(), content.temporaryFolder);
        QVERIFY(QFileInfo(content.temporaryFolder).fileName().startsWith(prefix));
        // Both sides are resolved with canonicalPath(), since the system's temporary folder may
        // itself be reached through a symbolic link and would then differ as plain text.
        QCOMPARE(QDir(QFileInfo(content.temporaryFolder).absolutePath()).canonicalPath(),
                 QDir(QDir::tempPath()).canonicalPath());
        QVERIFY(isPrivateFolder(content.temporaryFolder));
    }

private Q_SLOTS:
    void insertedImageNaming_data()
    {
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("name");
        QTest::newRow("gif") << "image/gif" << "image_1734300000123.gif";
        QTest::newRow("jpeg") << "image/jpeg" << "image_1734300000123.jpg";
        QTest::newRow("webp") << "image/webp" << "image_1734300000123.webp";
        QTest::newRow("png") << "image/png" << "image_1734300000123.png";
        // A type without a row of its own falls back to .png, so image/heic is named like a PNG.
        QTest::newRow("anything else") << "image/heic" << "image_1734300000123.png";
    }
    void insertedImageNaming()
    {
        QFETCH(QString, mime);
        QFETCH(QString, name);
        // Folders left by other programs or earlier runs may already be there, so the list is
        // compared with this snapshot and not with an empty one.
        const QStringList before = temporaryFolders(QStringLiteral("vr_insert"));
        const PastedContent content = resultOf(insertedContent(mime, "picture bytes", pastedAt));
        checkWrittenAside(content, QStringLiteral("vr_insert"), name);
        // "picture bytes" is no valid image in any of the formats, yet it comes back unchanged:
        // inserted content is stored as it is, without decoding.
        QCOMPARE(readTestFile(content.files[0].path), QByteArray("picture bytes"));
        resultOf(removeTemporaryFolder(content.temporaryFolder));
        QCOMPARE(temporaryFolders(QStringLiteral("vr_insert")), before);
    }

    // Empty bytes create neither a file nor a folder: the list of folders is the same before and
    // after, and temporaryFolder is empty.
    void insertedNothingGivesNothing()
    {
        const QStringList before = temporaryFolders(QStringLiteral("vr_insert"));
        const PastedContent content = resultOf(insertedContent(QStringLiteral("image/png"), QByteArray(), pastedAt));
        QVERIFY(content.files.isEmpty());
        QVERIFY(content.temporaryFolder.isEmpty());
        QCOMPARE(temporaryFolders(QStringLiteral("vr_insert")), before);
    }

    // Copied files win over everything else in the clipboard; only the existing ones count.
    void copiedFilesComeFirst()
    {
        QTemporaryDir dir;
        // The percent sign is encoded in the URL as %25 and has to come back as a plain character
        // in both the path and the name.
        const QString kept = dir.filePath(QStringLiteral("50% off.pdf"));
        writeTestFile(kept, "pdf");
        QMimeData clipboard;
        // The missing file stands first, so code that looked only at the first URL would find
        // nothing to paste.
        clipboard.setUrls({QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.txt"))), QUrl::fromLocalFile(kept)});
        clipboard.setText(QStringLiteral("some text"));
        clipboard.setImageData(redSquare());
        const PastedContent content = resultOf(pastedContent(clipboard, pastedAt));
        QCOMPARE(content.files.size(), 1);
        QCOMPARE(content.files[0].path, kept);
        QCOMPARE(content.files[0].name, "50% off.pdf");
        // The file is used where it lies and not copied, so there is no folder whose removal could
        // touch the user's own file.
        QVERIFY(content.temporaryFolder.isEmpty());
    }

    // A copied picture becomes one PNG named by the time; PNG bytes go out as they were copied.
    void copiedPictureIsWrittenAsPng_data()
    {
        QTest::addColumn<bool>("asPngBytes");
        QTest::newRow("a picture") << false;
        QTest::newRow("PNG bytes") << true;
    }
    void copiedPictureIsWrittenAsPng()
    {
        QFETCH(bool, asPngBytes);
        const QStringList before = temporaryFolders(QStringLiteral("vr_paste"));
        QMimeData clipboard;
        // The two rows differ in what the clipboard holds: PNG data that is already encoded, or a
        // decoded image that must be encoded when it is pasted.
        if (asPngBytes)
            clipboard.setData(QStringLiteral("image/png"), pngOf(redSquare()));
        else
            clipboard.setImageData(redSquare());
        // Files that no longer exist leave the picture to be pasted.
        clipboard.setUrls({QUrl::fromLocalFile(QStringLiteral("/nonexistent/file.txt"))});
        const PastedContent content = resultOf(pastedContent(clipboard, pastedAt));
        checkWrittenAside(content, QStringLiteral("vr_paste"), QStringLiteral("image_1734300000123.png"));
        QCOMPARE(content.files[0].mime, "image/png");
        QImage written;
        // Naming the format makes the load fail if the file holds anything but a PNG, whatever its
        // extension says.
        QVERIFY(written.load(content.files[0].path, "PNG"));
        QCOMPARE(written.pixelColor(3, 3), QColor(Qt::red));
        // Only this row has original bytes to compare with; a decoded picture has no encoding of
        // its own to preserve.
        if (asPngBytes)
            QCOMPARE(readTestFile(content.files[0].path), pngOf(redSquare()));
        resultOf(removeTemporaryFolder(content.temporaryFolder));
        QCOMPARE(temporaryFolders(QStringLiteral("vr_paste")), before);
    }

    // With neither files nor a picture in the clipboard, the text comes through with its line
    // break and nothing is written to disk.
    void textOnlyIsText()
    {
        QMimeData clipboard;
        clipboard.setText(QStringLiteral("hello\nworld"));
        const PastedContent content = resultOf(pastedContent(clipboard, pastedAt));
        QVERIFY(content.files.isEmpty());
        QVERIFY(content.temporaryFolder.isEmpty());
        QCOMPARE(content.text, "hello\nworld");
    }

    // The clean-up removes only our own folders directly under the temporary folder.
    void removalIsConfinedToOurFolders()
    {
        // Placed under the home folder to get the right name in the wrong place: vr_pick_abc has
        // one of our prefixes but does not lie in the temporary folder.
        QTemporaryDir elsewhere(QDir::home().filePath(QStringLiteral("files-test-XXXXXX")));
        QVERIFY(elsewhere.isValid());
        const QString lookalike = QDir(elsewhere.path()).filePath(QStringLiteral("vr_pick_abc"));
        writeTestFile(QDir(lookalike).filePath(QStringLiteral("keep.txt")), "keep");
        // The opposite case, the right place with a foreign prefix.
        QTemporaryDir foreign(QDir(QDir::tempPath()).filePath(QStringLiteral("other_XXXXXX")));
        writeTestFile(QDir(foreign.path()).filePath(QStringLiteral("keep.txt")), "keep");

        resultOf(removeTemporaryFolder(lookalike));
        resultOf(removeTemporaryFolder(foreign.path()));
        // Right place and right prefix, but no such folder: removing it has to finish without an
        // error.
        resultOf(removeTemporaryFolder(QDir(QDir::tempPath()).filePath(QStringLiteral("vr_pick_missing"))));
        // The files inside are checked and not just the folders, so a removal that only emptied
        // them would be noticed too.
        QVERIFY(QFileInfo::exists(QDir(lookalike).filePath(QStringLiteral("keep.txt"))));
        QVERIFY(QFileInfo::exists(QDir(foreign.path()).filePath(QStringLiteral("keep.txt"))));
    }
};

VARNEL_TEST(TestPaste)
#include "test_paste.moc"
