// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/errors.h"
#include "core/paths.h"
#include "test_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// Pins down the path helpers: turning foreign names into usable file names, cutting them to
// length, accepting ids, encoding URL parts, testing whether a path lies inside a folder, and
// making private temporary folders. Mostly a _data slot fills a table and the slot of the same
// name runs once for each row. The folder tests work on real directories and symlinks, because the
// answer depends on what the links point to. The rows hold the exact results, so a change in a
// helper's rules shows up as a changed row.
class TestPaths : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sanitize_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QStringLiteral("report 2025.pdf") << QStringLiteral("report 2025.pdf");
        QTest::newRow("percent kept") << QStringLiteral("50% off.pdf") << QStringLiteral("50% off.pdf");
        QTest::newRow("reserved characters") << QStringLiteral("a:b*?.txt") << QStringLiteral("a_b__.txt");
        // Seven reserved characters give seven underscores: each is replaced on its own and a run
        // is not merged into one.
        QTest::newRow("all nine") << QStringLiteral("<>\"|?*:x") << QStringLiteral("_______x");
        QTest::newRow("empty") << QString() << QStringLiteral("file");
        QTest::newRow("dot") << QStringLiteral(".") << QStringLiteral("file");
        QTest::newRow("dot dot") << QStringLiteral("..") << QStringLiteral("file");
        // Blanks are trimmed away first, which leaves an empty name and so the fallback "file".
        QTest::newRow("blanks") << QStringLiteral("   ") << QStringLiteral("file");
        // Both kinds of separator count on every platform, and what follows the last one is kept.
        // With "dir/" nothing follows it, so that row ends at the fallback.
        QTest::newRow("backslash traversal") << QStringLiteral("..\\..\\evil.exe") << QStringLiteral("evil.exe");
        QTest::newRow("slash traversal") << QStringLiteral("../../etc/passwd") << QStringLiteral("passwd");
        QTest::newRow("mixed separators") << QStringLiteral("a/b\\c.txt") << QStringLiteral("c.txt");
        QTest::newRow("trailing separator") << QStringLiteral("dir/") << QStringLiteral("file");
        QTest::newRow("absolute windows") << QStringLiteral("C:\\Windows\\win.ini") << QStringLiteral("win.ini");
        // Without a separator there is no folder part to drop, so the drive's colon is treated
        // like any other reserved character.
        QTest::newRow("drive relative") << QStringLiteral("C:x") << QStringLiteral("C_x");
        QTest::newRow("bare drive") << QStringLiteral("C:") << QStringLiteral("C_");
        QTest::newRow("stream name") << QStringLiteral("a.txt:secret") << QStringLiteral("a.txt_secret");
        // Tab and newline become one underscore each, then U+0001, U+007F and U+0085 give the
        // three after "c". The last one lies outside ASCII, so a test for codes below 32 would not
        // be enough.
        QTest::newRow("control characters") << QStringLiteral("a\tb\nc\u0001\u007f\u0085.txt")
                                            << QStringLiteral("a_b_c___.txt");
        QTest::newRow("nul character") << (QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << QStringLiteral("a_b");
        // Dots and spaces are trimmed in any mixture: " . ." goes as a whole, not just its last
        // character.
        QTest::newRow("trailing dots and spaces") << QStringLiteral("run.exe . .") << QStringLiteral("run.exe");
        QTest::newRow("leading dot kept") << QStringLiteral(".profile") << QStringLiteral(".profile");
        // Windows reserves these device names in any letter case and with any extension. The
        // underscore therefore goes after the part before the first dot, as in "Nul_.tar.gz",
        // since adding it at the end would leave the name reserved.
        QTest::newRow("CON") << QStringLiteral("CON") << QStringLiteral("CON_");
        QTest::newRow("con.txt") << QStringLiteral("con.txt") << QStringLiteral("con_.txt");
        QTest::newRow("nul.tar.gz") << QStringLiteral("Nul.tar.gz") << QStringLiteral("Nul_.tar.gz");
        QTest::newRow("COM1") << QStringLiteral("com1") << QStringLiteral("com1_");
        // A blank before the dot does not hide the device name; the underscore is put before the
        // blank.
        QTest::newRow("LPT9 with blank") << QStringLiteral("LPT9 .log") << QStringLiteral("LPT9_ .log");
        QTest::newRow("reserved after trimming") << QStringLiteral("aux.") << QStringLiteral("aux_");
        QTest::newRow("reserved in a folder") << QStringLiteral("x/prn.doc") << QStringLiteral("prn_.doc");
        QTest::newRow("not reserved") << QStringLiteral("console.txt") << QStringLiteral("console.txt");
        // Only a single digit makes a reserved name, so "COM10" must not be caught by a prefix
        // test.
        QTest::newRow("COM10 not reserved") << QStringLiteral("COM10") << QStringLiteral("COM10");
        QTest::newRow("unicode kept") << QStringLiteral("фото \U0001F600.jpg") << QStringLiteral("фото \U0001F600.jpg");
        // Half of a surrogate pair is not a character and becomes an underscore, while the
        // complete pair in the row above stays.
        QTest::newRow("lone high surrogate") << (QStringLiteral("a") + QChar(0xD83D) + QStringLiteral(".txt"))
                                             << QStringLiteral("a_.txt");
        QTest::newRow("lone low surrogate") << (QChar(0xDE00) + QStringLiteral("b")) << QStringLiteral("_b");
        QTest::newRow("high surrogate last") << (QStringLiteral("c") + QChar(0xD83D)) << QStringLiteral("c_");
        // Both halves are present but in the wrong order, so neither forms a pair and each is
        // replaced.
        QTest::newRow("swapped pair") << (QString(QChar(0xDE00)) + QChar(0xD83D)) << QStringLiteral("__");
    }
    void sanitize()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const QString result = paths::sanitizeFileName(name);
        QCOMPARE(result, expected);
        // Cleaning a cleaned name must change nothing: "CON_" may not grow a second underscore,
        // nor may a trimmed name lose more.
        QCOMPARE(paths::sanitizeFileName(result), result);
    }

    // Cut to 120 units and 200 bytes with an extension of up to 16 units, as the received
    // attachments' files are.
    void fitFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        const QString emoji = QStringLiteral("\U0001F600");
        const QString txt = QStringLiteral(".txt");
        const auto row = [](const char *name, const QString &given, const QString &expected) {
            QTest::newRow(name) << given << expected;
        };
        row("fits as it is", QStringLiteral("report.pdf"), QStringLiteral("report.pdf"));
        // 116 + 4 = 120 units, exactly the limit, so nothing is cut.
        row("exactly the units", QString(116, u'n') + txt, QString(116, u'n') + txt);
        // 300 units are too many; the extension is kept and the stem gets the other 120 - 4 = 116.
        row("units bind", QString(296, u'n') + txt, QString(116, u'n') + txt);
        // This letter takes two bytes in UTF-8. The extension leaves 200 - 4 = 196 bytes, enough
        // for 98 letters, so the byte limit is met at only 102 units.
        row("bytes bind", QString(150, u'ж') + txt, QString(98, u'ж') + txt);
        // Each emoji is two units and four bytes. After ".txt" and the "a", 195 bytes remain, and
        // 48 emoji use 192 of them; the last three bytes stay unused because part of a pair may
        // not be kept.
        row("pairs never split", QChar(u'a') + emoji.repeated(100) + txt, QChar(u'a') + emoji.repeated(48) + txt);
        // The stem may have 116 units, and the pair would take units 116 and 117. It is dropped
        // whole, which leaves 119 units in all.
        row("pair at the unit limit", QString(115, u'a') + emoji + txt, QString(115, u'a') + txt);
        // A lone surrogate has no UTF-8 form: the cut name carries "_" in its place.
        row("lone surrogate", QString(115, u'a') + QChar(0xD800) + QStringLiteral("bb") + txt,
            QString(115, u'a') + u'_' + txt);
        // 104 units and, at one byte each, 104 bytes: the name fits and comes back untouched.
        // Counted at three bytes each it would be cut, and a cut name carries underscores instead.
        row("lone surrogates are one byte each", QString(100, QChar(0xDC00)) + txt, QString(100, QChar(0xDC00)) + txt);
        // An extension of 20 units is over the limit of 16, so it is not saved and the stem alone
        // fills the 120 units.
        row("long extension dropped", QString(130, u'x') + u'.' + QString(20, u'e'), QString(120, u'x'));
        // The part after the dot is too long for an extension, so the plain cut at 120 units would
        // end in the dot. That is trimmed too, leaving 119.
        row("cut ends in a dot", QString(119, u'a') + u'.' + QString(30, u'b'), QString(119, u'a'));
        row("a million characters", QString(1'000'000, u'ж') + txt, QString(98, u'ж') + txt);
    }
    void fitFileName()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const QString result = paths::fitFileName(name, 120, 200, 16);
        QCOMPARE(result, expected);
        // The two limits are checked apart from the expected text, so a wrong row cannot hide a
        // name that is too long.
        QVERIFY(result.size() <= 120);
        QVERIFY(result.toUtf8().size() <= 200);
    }

    void safeIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("safe");
        QTest::newRow("uuid") << QStringLiteral("3f2b8c1e-9d4a-4e6b-8f21-0c7d5a9e4b13") << true;
        QTest::newRow("upper and underscore") << QStringLiteral("Att_01") << true;
        // This row and the next mark the length limit: 128 characters pass, 129 do not.
        QTest::newRow("128") << QString(128, u'a') << true;
        QTest::newRow("129") << QString(129, u'a') << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("dot") << QStringLiteral(".") << false;
        QTest::newRow("dot dot") << QStringLiteral("..") << false;
        QTest::newRow("slash traversal") << QStringLiteral("../x") << false;
        QTest::newRow("backslash traversal") << QStringLiteral("..\\x") << false;
        QTest::newRow("slash") << QStringLiteral("a/b") << false;
        QTest::newRow("drive") << QStringLiteral("C:x") << false;
        QTest::newRow("space") << QStringLiteral("a b") << false;
        // These are digits to Unicode but not ASCII, so a check built on QChar::isDigit would let
        // them through.
        QTest::newRow("non ascii digit") << QStringLiteral("\u0661\u0662") << false;
        // In a regular expression "$" also matches before a final newline; the id must be matched
        // to its very end.
        QTest::newRow("trailing newline") << QStringLiteral("abc\n") << false;
    }
    void safeIds()
    {
        QFETCH(QString, id);
        QFETCH(bool, safe);
        QCOMPARE(paths::isSafeId(id), safe);
    }

    void urlEncoding_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("segment");
        QTest::addColumn<QString>("query");
        QTest::newRow("uuid") << QStringLiteral("3f2b-4e6b") << QStringLiteral("3f2b-4e6b") << QStringLiteral("3f2b-4e6b");
        // Many servers read a bare "+" in a query as a space, so it has to be encoded.
        QTest::newRow("plus") << QStringLiteral("a+b") << QStringLiteral("a%2Bb") << QStringLiteral("a%2Bb");
        QTest::newRow("separators") << QStringLiteral("a/b?c#d") << QStringLiteral("a%2Fb%3Fc%23d")
                                    << QStringLiteral("a%2Fb%3Fc%23d");
        QTest::newRow("query syntax") << QStringLiteral("x=1&y") << QStringLiteral("x%3D1%26y")
                                      << QStringLiteral("x%3D1%26y");
        QTest::newRow("space and percent") << QStringLiteral("50 %") << QStringLiteral("50%20%25")
                                           << QStringLiteral("50%20%25");
        // Encoding works on UTF-8 bytes, so this one letter becomes two escapes.
        QTest::newRow("utf8") << QStringLiteral("я") << QStringLiteral("%D1%8F") << QStringLiteral("%D1%8F");
        QTest::newRow("dots inside") << QStringLiteral("a..b") << QStringLiteral("a..b") << QStringLiteral("a..b");
    }
    void urlEncoding()
    {
        QFETCH(QString, raw);
        QFETCH(QString, segment);
        QFETCH(QString, query);
        QCOMPARE(paths::urlSegment(raw), segment);
        QCOMPARE(paths::urlQueryValue(raw), query);
        // The encoded segment stays one segment of a real URL.
        const QUrl url(QStringLiteral("https://example.org/api/") + segment + QStringLiteral("/x"));
        QCOMPARE(url.path(QUrl::FullyDecoded), QStringLiteral("/api/") + raw + QStringLiteral("/x"));
        // Two slashes come from "/api/" and one from "/x". A slash left bare in "a/b?c#d" would
        // make it four.
        QCOMPARE(url.path(QUrl::FullyEncoded).count(u'/'), 3);
    }

    void urlSegmentRefusesPathChanges_data()
    {
        QTest::addColumn<QString>("segment");
        QTest::newRow("empty") << QString();
        QTest::newRow("dot") << QStringLiteral(".");
        QTest::newRow("dot dot") << QStringLiteral("..");
    }
    void urlSegmentRefusesPathChanges()
    {
        QFETCH(QString, segment);
        // Escaping cannot help here: dots are unreserved, and "%2E%2E" is commonly resolved like
        // "..". An empty segment would leave two slashes in a row. Hence an exception instead of a
        // result.
        QVERIFY_THROWS_EXCEPTION(ArgumentError, paths::urlSegment(segment));
        // In a query value the same texts have no path meaning and pass unchanged.
        QCOMPARE(paths::urlQueryValue(segment), segment);
    }

    // Builds "box" with two neighbours and two symlinks: "escape" leads out of the box and "alias"
    // leads to it. The a.txt files are never created, so paths that do not exist yet have to be
    // judged as well.
    void staysInside()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QDir dir(root.path());
        QVERIFY(dir.mkpath(QStringLiteral("box/sub")));
        QVERIFY(dir.mkpath(QStringLiteral("boxer")));
        QVERIFY(dir.mkpath(QStringLiteral("outside")));
        const QString box = dir.filePath(QStringLiteral("box"));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("outside")), dir.filePath(QStringLiteral("box/escape"))));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("box")), dir.filePath(QStringLiteral("alias"))));

        const struct
        {
            const char *path;
            bool inside;
        } cases[] = {
            {"box/a.txt", true},
            {"box/sub/new/deeper.txt", true},
            {"box/sub/../a.txt", true},
            {"box/../boxer/a.txt", false}, // a shared name prefix is not inside
            {"boxer/a.txt", false},
            {"box/../outside/a.txt", false},
            {"box/escape/a.txt", false}, // a symlink out of the folder
            {"alias/a.txt", true},       // a symlink to the folder itself
            {"box", false},
            {"box/.", false},
            {"box/missing/../../outside", false},
        };
        // The folder itself does not count as inside, also when written "box/.". In
        // "box/missing/../../outside" the first ".." takes back "missing" and the second leaves
        // the box, although "missing" does not exist.
        for (const auto &c : cases) {
            const QString path = dir.filePath(QString::fromLatin1(c.path));
            QVERIFY2(paths::staysInside(box, path) == c.inside, c.path);
        }
        // A name longer than the file system takes cannot be looked up, yet it still names a
        // place inside the folder (or, after "..", outside it).
        const QString longName(300, u'n');
        QVERIFY(paths::staysInside(box, dir.filePath(QStringLiteral("box/") + longName)));
        QVERIFY(paths::staysInside(box, dir.filePath(QStringLiteral("box/sub/") + longName + QStringLiteral("/a.txt"))));
        QVERIFY(paths::staysInside(box, dir.filePath(QStringLiteral("box/") + longName + QStringLiteral("/../a.txt"))));
        QVERIFY(!paths::staysInside(box, dir.filePath(QStringLiteral("box/") + longName + QStringLiteral("/../../outside"))));
        // The link before the overlong name must still be followed; giving up on the whole path
        // and comparing text would answer "inside".
        QVERIFY(!paths::staysInside(box, dir.filePath(QStringLiteral("box/escape/") + longName)));
        // A trailing slash on the folder makes no difference, and in the next check the folder
        // itself is given through a symlink, so both sides have to be resolved.
        QVERIFY(paths::staysInside(box + u'/', dir.filePath(QStringLiteral("box/a"))));
        QVERIFY(paths::staysInside(dir.filePath(QStringLiteral("alias")), dir.filePath(QStringLiteral("box/a"))));
        // An empty folder name contains nothing; it must not be taken for the current directory.
        QVERIFY(!paths::staysInside(QString(), dir.filePath(QStringLiteral("box/a"))));
    }

    void privateTempDir()
    {
        const QString path = paths::makePrivateTempDir(QStringLiteral("vr_test_"));
        // The same prefix again has to give a second folder, not the first one once more.
        const QString other = paths::makePrivateTempDir(QStringLiteral("vr_test_"));
        QVERIFY(!path.isEmpty());
        QVERIFY(path != other);
        const QFileInfo info(path);
        QVERIFY(info.isDir());
        QVERIFY(info.fileName().startsWith(QStringLiteral("vr_test_")));
        QCOMPARE(info.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        const auto othersMay = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
            | QFile::WriteOther | QFile::ExeOther;
        // No permission bit may be left for the group or for others; the next check shows that the
        // owner keeps full access.
        QCOMPARE(info.permissions() & othersMay, QFile::Permissions());
        QVERIFY(info.isReadable() && info.isWritable() && info.isExecutable());
        QVERIFY(QDir(path).removeRecursively());
        QVERIFY(QDir(other).removeRecursively());
    }
};

VARNEL_TEST(TestPaths)
#include "test_paths.moc"
