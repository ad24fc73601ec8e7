// SPDX-License-Identifier: GPL-3.0-or-later
#include "async_test.h"
#include "chat_store_fixture.h"
#include "data/backup.h"
#include "data/search_index.h"
#include "test_registry.h"

#include <QTemporaryDir>
#include <QTest>

#include <random>

namespace {

using namespace store_ids;

const QString big = QStringLiteral("big");
const QString small = QStringLiteral("small");
const QString foreign = QStringLiteral("foreign");

// More messages than search's first pass reads, so that both of its passes run.
constexpr int kBigChatMessages = 3100;
constexpr int kSmallChatMessages = 250;
constexpr int kForeignMessages = 50;
// Only the oldest messages mention it: found by the second pass alone, and more than 100 times.
constexpr int kArchiveMessages = 400;
// From here on "trend" is frequent: common in the newest messages, rare before.
constexpr int kTrendFrom = 3000;

const char *const kWords[] = {"the", "the", "meeting", "tomorrow", "coffee", "abc", "review", "build",
                              "e", "ab", "plan", "cafe"};
const char *const kSpecialTexts[] = {
    "save 50% now", "x a_b y", "in C:\\X\\y", "say \"hi\" twice", "[br]acket here", "Straße", "STRASSE",
    "café au lait", "cafe\u0301 decomposed", "\U0001F44D\U0001F3FD ok", "日本語です", "λόγος", "Привет всем",
    "Ёлка", "tab\there", "100%_done",
};

// The needles of every comparison: common, rare, absent, one and two characters, LIKE's
// own characters, quotes, brackets, and texts beyond ASCII.
const char *const kNeedles[] = {
    "the", "meeting", "zephyr", "archive", "absentword", "e", "ab", "%", "_", "50%", "a_b", "0%_", "\\",
    "c:\\x", "\"", "\"hi\"", "[br]", "ß", "straße", "strasse", "café", "cafe\u0301", "\u0301",
    "\U0001F44D\U0001F3FD", "\U0001F44D\U0001F3FD ok", "日本", "日本語", "λόγος", "ПРИВЕТ", "ёлка", "he t",
    "  The ", "a\tb",
    // Phrases, which the index asks by a few of their trigrams: adjacent words; words that are
    // common but never adjacent ("archive" only ever ends a text); repeated trigrams; beyond ASCII.
    "the meeting", "meeting the", "the the", "archive the", "zephyr archive", "archive zephyr",
    "café au lait", "привет всем", "cafe\u0301 decomposed", "trend", "the trend",
};

// A deterministic history: a big chat, a small one and one the viewer is not in; creation
// times repeat so that ties in time are everywhere.
struct History
{
    StoreFixture &f;
    std::mt19937 rng{2026};
    int next = 0;

    QString text(bool old)
    {
        if (rng() % 37 == 0)
            return QString::fromUtf8(kSpecialTexts[rng() % std::size(kSpecialTexts)]);
        QString out;
        const int words = 1 + int(rng() % 6);
        for (int w = 0; w < words; ++w)
            out += (w ? QStringLiteral(" ") : QString()) + QString::fromUtf8(kWords[rng() % std::size(kWords)]);
        if (rng() % 300 == 0)
            out += QStringLiteral(" Zephyr");
        if (rng() % (next >= kTrendFrom ? 6 : 200) == 0)
            out += QStringLiteral(" the trend");
        if (old && rng() % 2 == 0)
            out += QStringLiteral(" archive");
        return out;
    }
    void add(const QString &chat, int count)
    {
        for (int i = 0; i < count; ++i, ++next)
            f.message(QStringLiteral("m%1").arg(next), chat, next + 1, i % 2 ? me : bob, text(next < kArchiveMessages),
                      next / 3);
    }
    // Messages of the past stored now (a history page fetched late): new rowids with old
    // creation times, so that rowids no longer follow creation time.
    void addLate(const QString &chat, int count)
    {
        for (int i = 0; i < count; ++i, ++next)
            f.message(QStringLiteral("m%1").arg(next), chat, next + 1, bob, text(false), int64_t(rng() % uint32_t(next / 3)));
    }
    void fill()
    {
        f.chat(big, {me, bob});
        f.chat(small, {me, ann});
        f.chat(foreign, {bob, ann});
        f.db->tx([&] {
            add(big, kArchiveMessages);
            add(small, kSmallChatMessages);
            add(foreign, kForeignMessages);
            add(big, kBigChatMessages - kArchiveMessages);
        });
    }
};

void checkIntegrity(AppDatabase &db)
{
    db.exec("INSERT INTO message_search (message_search, rank) VALUES ('integrity-check', 1)");
}

// What search gives while the index may not be used: its frontier moved aside for the call
// (which also pauses the triggers; nothing is written meanwhile).
QStringList scannedSearch(StoreFixture &f, const QString &needle, const std::optional<QString> &chat)
{
    const int64_t frontier = search_index::frontier(*f.db);
    f.db->exec("UPDATE message_search_state SET indexed_through = 0");
    const QStringList found = f.ids(f.store.searchMessages(me, needle, chat));
    f.db->cached("UPDATE message_search_state SET indexed_through = ?").bind(frontier).run();
    return found;
}

// Every needle in every scope: search over the index gives what the scan gives.
void compareWithScan(StoreFixture &f, const char *step)
{
    QVERIFY2(search_index::complete(*f.db), step);
    checkIntegrity(*f.db);
    const std::optional<QString> scopes[] = {std::nullopt, big, small, foreign};
    for (const char *needle : kNeedles) {
        for (const std::optional<QString> &scope : scopes) {
            const QString query = QString::fromUtf8(needle);
            const QStringList indexed = f.ids(f.store.searchMessages(me, query, scope));
            const QStringList scanned = scannedSearch(f, query, scope);
            QVERIFY2(indexed == scanned, qPrintable(QStringLiteral("%1: '%2' in %3: %4 found, %5 by the scan")
                                                        .arg(QString::fromUtf8(step), query, scope.value_or(QStringLiteral("all")))
                                                        .arg(indexed.size())
                                                        .arg(scanned.size())));
        }
    }
}

// A file as it was before it had the index.
void dropIndex(AppDatabase &db)
{
    db.exec("DROP TRIGGER message_search_insert; DROP TRIGGER message_search_delete; "
            "DROP TRIGGER message_search_update; DROP TABLE message_search; DROP TABLE message_search_state; "
            "DROP INDEX messages_created;");
}

// A backup of the database, or the text of its error.
QCoro::Task<QString> makeBackup(AppDatabase *db, QByteArray *out)
{
    try {
        *out = co_await Backup::create(*db, QStringLiteral("secret-8"));
        co_return QStringLiteral("done");
    } catch (const std::exception &e) {
        co_return errorText(e);
    }
}

QStringList searchAll(StoreFixture &f, const QString &needle)
{
    return f.ids(f.store.searchMessages(me, needle));
}

} // namespace

class TestSearchIndex : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void indexedSearchEqualsTheScan()
    {
        StoreFixture f;
        History history{f};
        history.fill();
        compareWithScan(f, "filled");
        // The comparisons must not all be trivially empty or short.
        QCOMPARE(searchAll(f, QStringLiteral("the")).size(), 100);
        QCOMPARE(searchAll(f, QStringLiteral("archive")).size(), 100);
        QVERIFY(!searchAll(f, QStringLiteral("zephyr")).isEmpty());
        QVERIFY(!searchAll(f, QStringLiteral("日本語")).isEmpty());

        f.db->tx([&] { history.add(big, 150); history.add(small, 50); });
        compareWithScan(f, "inserted");

        f.db->tx([&] { history.addLate(big, 300); });
        compareWithScan(f, "stored late");

        f.db->tx([&] {
            for (int i = 0; i < 3600; i += 29)
                f.store.updateText(QStringLiteral("m%1").arg(i), i % 2 ? QStringLiteral("now zephyr") : QStringLiteral("plain"),
                                   f.at(i));
            // Stored again: with its own text (the index is left alone), then with a new one.
            for (int i = 1; i < 3600; i += 31) {
                std::optional<Message> m = f.store.getMessage(QStringLiteral("m%1").arg(i), me);
                f.store.insertMessage(*m);
                m->text = QStringLiteral("re-stored archive %1").arg(i);
                if (i % 2)
                    f.store.insertMessage(*m);
            }
        });
        compareWithScan(f, "edited");

        f.db->tx([&] {
            for (int i = 2; i < 3600; i += 23)
                f.store.markDeleted(QStringLiteral("m%1").arg(i));
            f.store.hideMessages(me, {QStringLiteral("m5"), QStringLiteral("m3001")});
        });
        compareWithScan(f, "tombstoned");

        f.store.deleteChat(small);
        f.db->cached("DELETE FROM messages WHERE id = ?").bind(QStringLiteral("m3010")).run();
        compareWithScan(f, "deleted");

        QByteArray backup;
        QCOMPARE(QCoro::waitFor(makeBackup(f.db.get(), &backup)), QStringLiteral("done"));
        QTemporaryDir files;
        QCOMPARE(outcomeOf(Backup::restore(*f.db, backup, QStringLiteral("secret-8"), files.path())), QStringLiteral("done"));
        // The restore rebuilds the index in the background; search meanwhile scans.
        QCOMPARE(searchAll(f, QStringLiteral("archive")).size(), 100);
        QTRY_VERIFY_WITH_TIMEOUT(search_index::complete(*f.db), 30'000);
        compareWithScan(f, "restored");
    }

    void aFileWithoutTheIndexGetsItBuilt()
    {
        StoreFixture f;
        History history{f};
        history.fill();
        const QStringList archive = searchAll(f, QStringLiteral("archive"));
        const QStringList zephyr = searchAll(f, QStringLiteral("zephyr"));
        dropIndex(*f.db);
        const int versionBefore = f.db->schemaVersion();
        f.db->close();

        f.db = f.file.open();
        ChatStore store(*f.db, f.clock);
        // Answered before the build is through, and the same after it.
        QCOMPARE(f.ids(store.searchMessages(me, QStringLiteral("archive"))), archive);
        QTRY_VERIFY_WITH_TIMEOUT(search_index::complete(*f.db), 30'000);
        checkIntegrity(*f.db);
        QCOMPARE(f.ids(store.searchMessages(me, QStringLiteral("archive"))), archive);
        QCOMPARE(f.ids(store.searchMessages(me, QStringLiteral("zephyr"))), zephyr);
        QCOMPARE(f.db->schemaVersion(), versionBefore);
    }

    void aBuildCutShortCarriesOnAtTheNextOpen()
    {
        StoreFixture f;
        History history{f};
        history.fill();
        dropIndex(*f.db);
        // The state a close in the middle of the build leaves: the older pages indexed.
        search_index::install(*f.db);
        QVERIFY(!search_index::buildStep(*f.db, 700));
        QVERIFY(!search_index::buildStep(*f.db, 700));
        const int64_t frontier = search_index::frontier(*f.db);
        QVERIFY(frontier > 0 && frontier < search_index::kComplete);

        // Writes on both sides of the frontier meanwhile.
        f.db->tx([&] {
            history.add(big, 40);
            f.store.updateText(QStringLiteral("m10"), QStringLiteral("zephyr early"), f.at(1));
            f.store.updateText(QStringLiteral("m3000"), QStringLiteral("zephyr late"), f.at(1));
            f.store.markDeleted(QStringLiteral("m11"));
            f.store.markDeleted(QStringLiteral("m3001"));
        });
        f.store.deleteChat(small);
        // Search scans while the index is incomplete: a MATCH would miss every later row.
        const QStringList zephyr = searchAll(f, QStringLiteral("zephyr"));
        QVERIFY(zephyr.contains(QStringLiteral("m10")) && zephyr.contains(QStringLiteral("m3000")));
        const QStringList archive = searchAll(f, QStringLiteral("archive"));
        QCOMPARE(archive.size(), 100);
        f.db->close();

        f.db = f.file.open();
        ChatStore store(*f.db, f.clock);
        QTRY_VERIFY_WITH_TIMEOUT(search_index::complete(*f.db), 30'000);
        // A build that started over, or a trigger that touched an unindexed row, fails this.
        checkIntegrity(*f.db);
        QCOMPARE(f.ids(store.searchMessages(me, QStringLiteral("zephyr"))), zephyr);
        QCOMPARE(f.ids(store.searchMessages(me, QStringLiteral("archive"))), archive);
    }

    void aNewFileStartsWithACompleteIndex()
    {
        StoreFixture f;
        QVERIFY(search_index::complete(*f.db));
        f.chat(chat, {me, bob});
        f.message(QStringLiteral("q"), chat, 1, bob, QStringLiteral("say \"hi\""));
        QCOMPARE(f.ids(f.store.searchMessages(me, QStringLiteral("\"hi\""))), QStringList{QStringLiteral("q")});
        checkIntegrity(*f.db);
    }
};

VARNEL_TEST(TestSearchIndex)
#include "test_search_index.moc"
