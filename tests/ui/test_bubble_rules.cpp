// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_registry.h"

#include "ui/chat/bubble_frame.h"
#include "ui/chat/reaction_groups.h"

#include <QTest>

using namespace Qt::StringLiterals;
using bubble_frame::Corners;

// Table-driven checks of the size, corner and swipe rules for message bubbles and of the grouping
// of reactions, run on plain values. Each _data slot fills a table, and the slot of the same name
// runs once per row and fetches the columns by name and type, so the two must agree on both.
// Corners is declared as a metatype because the table keeps its cells by metatype. The rows share
// no state: the swipe test starts each one from a fresh Swipe.
Q_DECLARE_METATYPE(Corners)

// The rules of a message row without a window: width limits, corners, the swipe and the
// grouping of reactions into chips.
class TestBubbleRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void limitsTheWidthByTheWindow_data()
    {
        QTest::addColumn<double>("window");
        QTest::addColumn<double>("maxWidth");
        QTest::addColumn<double>("imageWidth");
        // The limit is 80 % of the window but at least 200: 240 gives 192, so the floor applies.
        QTest::newRow("narrow: the floor wins") << 240.0 << 200.0 << 200.0;
        QTest::newRow("400: 80 %") << 400.0 << 320.0 << 320.0;
        // 80 % of 759 would be 607.2, so the cap of 520 applies. One unit wider, at 760, the limit
        // drops to 480 and stays there, so it does not grow steadily with the window.
        QTest::newRow("759: clamped to 520") << 759.0 << 520.0 << 320.0;
        QTest::newRow("760: 480") << 760.0 << 480.0 << 320.0;
        QTest::newRow("2000: 480") << 2000.0 << 480.0 << 320.0;
        QTest::newRow("zero") << 0.0 << 200.0 << 200.0;
    }
    void limitsTheWidthByTheWindow()
    {
        QFETCH(double, window);
        QFETCH(double, maxWidth);
        QFETCH(double, imageWidth);
        QCOMPARE(bubble_frame::maxWidth(window), maxWidth);
        // The image width is derived from the bubble's limit, not from the window, and stops at
        // 320: 520 and 480 both give 320, while 200 stays 200.
        QCOMPARE(bubble_frame::imageBubbleWidth(bubble_frame::maxWidth(window)), imageWidth);
    }

    void roundsCornersByRunAndSide_data()
    {
        QTest::addColumn<double>("radius");
        QTest::addColumn<bool>("own");
        QTest::addColumn<bool>("first");
        QTest::addColumn<bool>("last");
        QTest::addColumn<Corners>("corners"); // top left, top right, bottom right, bottom left
        // Own bubbles change on the right side only: top right is 6 unless the bubble is first in
        // its run, bottom right is 0 when it is last and 6 otherwise. Incoming ones mirror this on
        // the left.
        QTest::newRow("own alone 16") << 16.0 << true << true << true << Corners{16, 16, 0, 16};
        QTest::newRow("own middle 16") << 16.0 << true << false << false << Corners{16, 6, 6, 16};
        QTest::newRow("own first 16") << 16.0 << true << true << false << Corners{16, 16, 6, 16};
        QTest::newRow("own last 16") << 16.0 << true << false << true << Corners{16, 6, 0, 16};
        QTest::newRow("incoming alone 16") << 16.0 << false << true << true << Corners{16, 16, 16, 0};
        QTest::newRow("incoming middle 16") << 16.0 << false << false << false << Corners{6, 16, 16, 6};
        QTest::newRow("incoming last 8") << 8.0 << false << false << true << Corners{6, 8, 8, 0};
        QTest::newRow("own middle 6: small equals large") << 6.0 << true << false << false << Corners{6, 6, 6, 6};
        // The small corner never exceeds the radius: with 4 the joined corners are 4, not 6.
        QTest::newRow("incoming middle 4") << 4.0 << false << false << false << Corners{4, 4, 4, 4};
        QTest::newRow("incoming first 22") << 22.0 << false << true << false << Corners{22, 22, 22, 6};
    }
    void roundsCornersByRunAndSide()
    {
        QFETCH(double, radius);
        QFETCH(bool, own);
        QFETCH(bool, first);
        QFETCH(bool, last);
        QFETCH(Corners, corners);
        QCOMPARE(bubble_frame::corners(radius, own, first, last), corners);
    }

    void swipesLeftOnlyAndArmsOncePerCrossing_data()
    {
        QTest::addColumn<QList<double>>("moves");
        QTest::addColumn<double>("drag");
        QTest::addColumn<bool>("armed");
        QTest::addColumn<int>("pulses");
        QTest::newRow("200 left stops at 80") << QList<double>{-50, -150} << -80.0 << true << 1;
        QTest::newRow("right does not move") << QList<double>{30, 40} << 0.0 << false << 0;
        QTest::newRow("55 is not armed") << QList<double>{-55} << -55.0 << false << 0;
        QTest::newRow("56 arms") << QList<double>{-56} << -56.0 << true << 1;
        QTest::newRow("back below disarms quietly") << QList<double>{-60, 10} << -50.0 << false << 1;
        QTest::newRow("crossing again pulses again") << QList<double>{-60, 10, -20} << -70.0 << true << 2;
        // The limit is applied after each move, not to the sum: -70 and -70 stop at -80, and 5
        // back gives -75. Summing first would give -135 and end at -80.
        QTest::newRow("beyond the limit no second pulse") << QList<double>{-70, -70, 5} << -75.0 << true << 1;
    }
    void swipesLeftOnlyAndArmsOncePerCrossing()
    {
        QFETCH(QList<double>, moves);
        QFETCH(double, drag);
        QFETCH(bool, armed);
        QFETCH(int, pulses);
        bubble_frame::Swipe swipe;
        int pulsed = 0;
        for (double dx : moves) {
            const auto step = bubble_frame::dragBy(swipe, dx);
            // The next move has to start from the returned state, or neither the drag nor the
            // armed flag would carry over between moves.
            swipe = step.swipe;
            pulsed += step.pulse ? 1 : 0;
        }
        QCOMPARE(swipe.drag, drag);
        QCOMPARE(swipe.armed, armed);
        QCOMPARE(pulsed, pulses);
    }

    void groupsReactionsInOrderOfFirstUse_data()
    {
        QTest::addColumn<QStringList>("reactions"); // "user:emoji"
        QTest::addColumn<QStringList>("chips");     // "emoji count mine|other"
        QTest::newRow("three thumbs one own, one heart")
            << QStringList{u"u2:👍"_s, u"me:👍"_s, u"u3:❤️"_s, u"u4:👍"_s}
            << QStringList{u"👍 3 mine"_s, u"❤️ 1 other"_s};
        QTest::newRow("first appearance, not count")
            << QStringList{u"u2:🔥"_s, u"u3:👍"_s, u"u4:👍"_s, u"u5:👍"_s}
            << QStringList{u"🔥 1 other"_s, u"👍 3 other"_s};
        QTest::newRow("own means this user and emoji")
            << QStringList{u"me:😂"_s, u"u2:👍"_s} << QStringList{u"😂 1 mine"_s, u"👍 1 other"_s};
        QTest::newRow("none") << QStringList{} << QStringList{};
    }
    void groupsReactionsInOrderOfFirstUse()
    {
        QFETCH(QStringList, reactions);
        QFETCH(QStringList, chips);
        QVariantList maps;
        // Cuts at the first colon: field 0 is the user, and everything after it is the emoji.
        for (const QString &r : reactions)
            maps.append(QVariantMap{{u"userId"_s, r.section(u':', 0, 0)}, {u"emoji"_s, r.section(u':', 1)}});
        QStringList shown;
        for (const QVariant &g : ReactionGroups().group(maps, u"me"_s)) {
            const QVariantMap m = g.toMap();
            shown << m[u"emoji"_s].toString() + u' ' + m[u"count"_s].toString() + u' '
                         + (m[u"mine"_s].toBool() ? u"mine"_s : u"other"_s);
        }
        QCOMPARE(shown, chips);
    }
};

VARNEL_TEST(TestBubbleRules)
#include "test_bubble_rules.moc"
