// SPDX-License-Identifier: GPL-3.0-or-later
#include "note_fakes.h"
#include "notes/recording_folder.h"
#include "test_files.h"
#include "test_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

// Leaves out the owner's bits, so the test demands that others are shut out without prescribing
// what the owner has.
constexpr QFile::Permissions othersAny = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
    | QFile::WriteOther | QFile::ExeOther;

} // namespace

// Puts something different at the folder's path before each call and expects the same end: a real
// directory at the expected place, closed to group and others.
class TestRecordingFolder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theFolderIsOursAndPrivate_data()
    {
        QTest::addColumn<QString>("before");
        QTest::newRow("missing") << QStringLiteral("missing");
        QTest::newRow("our folder, open to all") << QStringLiteral("open folder");
        QTest::newRow("a link to another folder") << QStringLiteral("link");
        QTest::newRow("a plain file") << QStringLiteral("file");
    }

    void theFolderIsOursAndPrivate()
    {
        QFETCH(QString, before);
        TemporaryFolderRoot temp;
        const QString expected = QDir(temp.path()).filePath(QStringLiteral("vr_rec"));
        const QString elsewhere = QDir(temp.path()).filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        // A witness: it would be lost if the call emptied or deleted the folder that the link
        // points to.
        writeTestFile(QDir(elsewhere).filePath(QStringLiteral("keep.txt")), "kept");
        if (before == u"open folder") {
            QVERIFY(QDir().mkpath(expected));
            writeTestFile(QDir(expected).filePath(QStringLiteral("rec_1.m4a")), "earlier note");
            // Qt's permission flags are hexadecimal, with one digit each for owner, user, group
            // and other; 7 is read, write and execute.
            QVERIFY(QFile::setPermissions(expected, QFile::Permissions(0x7777)));
        } else if (before == u"link") {
            QVERIFY(QFile::link(elsewhere, expected));
        } else if (before == u"file") {
            writeTestFile(expected, "squatter");
        }

        const QString folder = notes::privateRecordingFolder(QStringLiteral("vr_rec"));
        QCOMPARE(folder, expected);
        const QFileInfo info(folder);
        QVERIFY(info.isDir());
        // Needed beside isDir(), which follows links and would also be true for a link to a
        // folder.
        QVERIFY(!info.isSymLink());
        QCOMPARE(QFile::permissions(folder) & othersAny, QFile::Permissions());
        // Nothing is followed through a link or deleted elsewhere; our own notes stay.
        QVERIFY(QFile::exists(QDir(elsewhere).filePath(QStringLiteral("keep.txt"))));
        // An existing folder is tightened, not recreated, so the earlier note has to survive. In
        // the other rows no such file may appear.
        QCOMPARE(QFile::exists(QDir(folder).filePath(QStringLiteral("rec_1.m4a"))), before == u"open folder");
    }
};

VARNEL_TEST(TestRecordingFolder)
#include "test_recording_folder.moc"
