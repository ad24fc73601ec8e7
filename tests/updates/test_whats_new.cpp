// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_registry.h"
#include "updates/whats_new.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Feeds whatsNewEntries() one last seen version per row and checks how many entries come back and
// which stand first and last.
class TestWhatsNew : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void entriesNewerThanTheLastSeen_data()
    {
        QTest::addColumn<QString>("lastSeen");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("oldestShown");
        QTest::newRow("the running version") << u"0.6.5"_s << 0 << QString();
        QTest::newRow("one behind") << u"0.6.4"_s << 1 << u"0.6.5"_s;
        QTest::newRow("0.4.0") << u"0.4.0"_s << 9 << u"0.5.0"_s;
        // A version that cannot be read counts as older than every entry, so the list reaches back
        // to 0.1.0.
        QTest::newRow("unreadable") << u"abc"_s << 13 << u"0.1.0"_s;
        QTest::newRow("newer than running") << u"0.7.0"_s << 0 << QString();
    }

    void entriesNewerThanTheLastSeen()
    {
        QFETCH(QString, lastSeen);
        QFETCH(int, count);
        QFETCH(QString, oldestShown);
        const QList<ChangelogEntry> entries = whatsNewEntries(lastSeen);
        QCOMPARE(entries.size(), count);
        // An empty list has no first or last entry to read.
        if (count > 0) {
            QCOMPARE(entries.first().v, u"0.6.5"_s);
            QCOMPARE(entries.last().v, oldestShown);
        }
    }
};

VARNEL_TEST(TestWhatsNew)
#include "test_whats_new.moc"
