// SPDX-License-Identifier: GPL-3.0-or-later
#include "repo/local_copy_name.h"
#include "test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Checks that a picked file name becomes a usable name for a local copy. Each row gives one input
// with two expected results, and names() calls localCopyName twice per row, with false for the
// "elsewhere" column and true for the "windows" one.
class TestLocalCopyName : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void names_data()
    {
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QString>("elsewhere");
        QTest::addColumn<QString>("windows");
        const QString tail = QString(140, u'y') + u".txt"_s; // 144 units
        QTest::newRow("reserved characters") << u"a:b*?.txt"_s << u"a_b__.txt"_s << u"a_b__.txt"_s;
        QTest::newRow("separators") << u"dir/sub\\x.txt"_s << u"dir_sub_x.txt"_s << u"dir_sub_x.txt"_s;
        QTest::newRow("control character") << u"a\u0001b"_s << u"a_b"_s << u"a_b"_s;
        QTest::newRow("trimmed") << u"  report.pdf  "_s << u"report.pdf"_s << u"report.pdf"_s;
        QTest::newRow("empty") << QString() << u"file"_s << u"file"_s;
        QTest::newRow("dot") << u"."_s << u"file"_s << u"file"_s;
        QTest::newRow("two dots") << u".."_s << u"file"_s << u"file"_s;
        QTest::newRow("blank") << u"   "_s << u"file"_s << u"file"_s;
        // Unlike "." and "..", three dots are kept elsewhere. With the Windows flag trailing dots
        // are dropped, which leaves nothing here, so the fallback "file" applies.
        QTest::newRow("three dots") << u"..."_s << u"..."_s << u"file"_s;
        QTest::newRow("trailing dot") << u"a.exe."_s << u"a.exe."_s << u"a.exe"_s;
        QTest::newRow("device name") << u"con.txt"_s << u"con.txt"_s << u"con_.txt"_s;
        // 56 + 144 = 200 units go in and 6 + 144 = 150 come out: the start is cut, so the
        // extension survives.
        QTest::newRow("200 units keep the end") << QString(56, u'x') + tail << QString(6, u'x') + tail
                                                << QString(6, u'x') + tail;
        // The cut would start inside the pair: it moves past it and keeps 149 units.
        QTest::newRow("pair at the cut") << u"\U0001F642"_s.repeated(10) + QString(149, u'z')
                                         << QString(149, u'z') << QString(149, u'z');
    }
    void names()
    {
        QFETCH(QString, picked);
        QFETCH(QString, elsewhere);
        QFETCH(QString, windows);
        QCOMPARE(localCopyName(picked, false), elsewhere);
        QCOMPARE(localCopyName(picked, true), windows);
    }
};

// The class has Q_OBJECT inside a .cpp file, so its generated moc code must be included below.
VARNEL_TEST(TestLocalCopyName)
#include "test_local_copy_name.moc"
