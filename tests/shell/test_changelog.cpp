// SPDX-License-Identifier: GPL-3.0-or-later
#include "changelog.h"
#include "config.h"
#include "i18n.h"
#include "test_registry.h"

#include <QDate>
#include <QTest>

#include <qcoro/qcorotask.h>

// Checks the changelog table for order, valid dates and texts in both languages, and checks that
// items() follows the loaded language. The top entry must carry appVersion(), so a version change
// and a new entry belong together. The five newest versions are pinned as well, so that list
// changes with each new release.
class TestChangelog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newestFirst()
    {
        const auto &entries = changelogEntries();
        QVERIFY(entries.size() >= 5);
        QCOMPARE(entries.first().v, appVersion());
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const ChangelogEntry &e = entries[i];
            const QDate date = QDate::fromString(e.date, Qt::ISODate);
            QVERIFY2(date.isValid(), qPrintable(e.v));
            QVERIFY2(!e.itemsRu.isEmpty() && !e.itemsEn.isEmpty(), qPrintable(e.v));
            if (i > 0) {
                // Versions must fall strictly, which also rules out duplicates, while two releases
                // may share a date.
                QVERIFY2(compareVersions(entries[i - 1].v, e.v) > 0, qPrintable(e.v));
                QVERIFY2(QDate::fromString(entries[i - 1].date, Qt::ISODate) >= date, qPrintable(e.v));
            }
        }
        const QStringList versions = {entries[0].v, entries[1].v, entries[2].v, entries[3].v, entries[4].v};
        QCOMPARE(versions, (QStringList{"0.6.5", "0.6.4", "0.6.3", "0.6.2", "0.6.1"}));
        QCOMPARE(entries[1].itemsEn.first(),
                 QStringLiteral("Video in calls now shows (also when turning the camera on mid-call)"));
        QCOMPARE(entries[0].itemsEn, entries[0].itemsRu);
    }

    void itemsFollowTheLanguage()
    {
        // Entry 1 is used because entry 0 has identical lists in both languages and could not show
        // which one was chosen.
        const ChangelogEntry &e = changelogEntries()[1];
        QCoro::waitFor(I18n::instance().load(QStringLiteral("en")));
        QCOMPARE(e.items(), e.itemsEn);
        QCoro::waitFor(I18n::instance().load(QStringLiteral("ru")));
        QCOMPARE(e.items(), e.itemsRu);
    }
};

VARNEL_TEST(TestChangelog)
#include "test_changelog.moc"
