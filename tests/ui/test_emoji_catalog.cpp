// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_registry.h"

#include "ui/chat/emoji_catalog.h"
#include "ui/chat/emoji_split.h"

#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Checks how emoji text is cut into picker cells, which list each category gives and how many grid
// columns fit a width. Most checks are tables of rows fed to splitEmoji() or to static functions
// of EmojiCatalog, so the tests share no state and need no order. Lengths of sequences are counted
// in UTF-32 code points, since a QString counts UTF-16 units and most emoji take two of those.
QList<char32_t> codePoints(const QString &text)
{
    QList<char32_t> points;
    for (char32_t c : text.toUcs4())
        points << c;
    return points;
}

} // namespace

// The picker's emoji: the split over code points, the category lists it gives, and the column
// rule of the grid.
class TestEmojiCatalog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void split_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");
        // A pair of UTF-16 units is one code point, never two items.
        QTest::newRow("surrogate pairs") << u"😀😃"_s << QStringList{u"😀"_s, u"😃"_s};
        // U+200D ties the next emoji to the one before: the heart, U+FE0F, the joiner and the fire
        // make one item, and the orange heart, with no joiner before it, starts another.
        QTest::newRow("heart on fire: selector, joiner") << u"❤️\u200D🔥🧡"_s << QStringList{u"❤️\u200D🔥"_s, u"🧡"_s};
        // Here the selector follows the joined part, so an item has to stay open after the joiner
        // has taken its emoji.
        QTest::newRow("polar bear: joiner, selector") << u"🐼🐻\u200D❄️🐨"_s
                                                      << QStringList{u"🐼"_s, u"🐻\u200D❄️"_s, u"🐨"_s};
        QTest::newRow("skin tone then selector") << u"👍🏽\uFE0F👎"_s << QStringList{u"👍🏽\uFE0F"_s, u"👎"_s};
        // The bases are plain ASCII characters; the U+FE0F and U+20E3 after each make it one cell,
        // so six code points give two items.
        QTest::newRow("keycap") << u"1\uFE0F\u20E3#\uFE0F\u20E3"_s
                                << QStringList{u"1\uFE0F\u20E3"_s, u"#\uFE0F\u20E3"_s};
        QTest::newRow("selector after a plain base") << u"☠️👽"_s << QStringList{u"☠️"_s, u"👽"_s};
        // The leftover joiner becomes an item of its own, so the items put together still give the
        // whole text.
        QTest::newRow("a trailing joiner joins nothing") << u"😀\u200D"_s << QStringList{u"😀"_s, u"\u200D"_s};
        QTest::newRow("empty") << QString() << QStringList{};
    }
    void split()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, items);
        QCOMPARE(splitEmoji(text), items);
    }

    void categories_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("firstFive");
        QTest::addColumn<QString>("last");
        QTest::newRow("faces") << 0 << 110 << QStringList{u"😀"_s, u"😃"_s, u"😄"_s, u"😁"_s, u"😆"_s} << u"😾"_s;
        QTest::newRow("hands") << 1 << 54 << QStringList{u"👋"_s, u"🤚"_s, u"🖐"_s, u"✋"_s, u"🖖"_s} << u"🩸"_s;
        QTest::newRow("hearts") << 2 << 61 << QStringList{u"❤️"_s, u"🧡"_s, u"💛"_s, u"💚"_s, u"💙"_s} << u"💤"_s;
        QTest::newRow("animals") << 3 << 121 << QStringList{u"🐶"_s, u"🐱"_s, u"🐭"_s, u"🐹"_s, u"🐰"_s} << u"🌊"_s;
        QTest::newRow("food") << 4 << 112 << QStringList{u"🍏"_s, u"🍎"_s, u"🍐"_s, u"🍊"_s, u"🍋"_s} << u"🧊"_s;
        QTest::newRow("activities") << 5 << 126 << QStringList{u"⚽️"_s, u"🏀"_s, u"🏈"_s, u"⚾️"_s, u"🥎"_s}
                                    << u"🏝"_s;
        QTest::newRow("objects") << 6 << 188 << QStringList{u"⌚️"_s, u"📱"_s, u"💻"_s, u"⌨️"_s, u"🖥"_s} << u"🔓"_s;
    }
    void categories()
    {
        QFETCH(int, category);
        QFETCH(int, count);
        QFETCH(QStringList, firstFive);
        QFETCH(QString, last);
        const QStringList items = EmojiCatalog::items(category);
        // Comes first because last() needs a non-empty list: on a wrong size QCOMPARE returns
        // before that call.
        QCOMPARE(items.size(), count);
        QCOMPARE(items.mid(0, 5), firstFive);
        QCOMPARE(items.last(), last);
        // No emoji twice in one list.
        QCOMPARE(QSet<QString>(items.begin(), items.end()).size(), count);
    }

    void joinedSequencesAreOneCell_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<QString>("sequence");
        QTest::addColumn<int>("points");
        // Counted as heart, U+FE0F, U+200D and fire: 4. The eye row has no selector, hence 3.
        QTest::newRow("heart on fire") << 2 << u"❤️\u200D🔥"_s << 4;
        QTest::newRow("mending heart") << 2 << u"❤️\u200D🩹"_s << 4;
        QTest::newRow("eye in speech bubble") << 2 << u"👁\u200D🗨"_s << 3;
        QTest::newRow("polar bear") << 3 << u"🐻\u200D❄️"_s << 4;
    }
    void joinedSequencesAreOneCell()
    {
        QFETCH(int, category);
        QFETCH(QString, sequence);
        QFETCH(int, points);
        // Compares whole strings, so a sequence split into its parts would not be found.
        QVERIFY(EmojiCatalog::items(category).contains(sequence));
        // Checks the row's own literal, not the catalog: an invisible selector lost from the
        // source text would change the count.
        QCOMPARE(codePoints(sequence).size(), points);
    }

    void outsideTheCategoriesIsEmpty()
    {
        // Valid categories run from 0 to 6; these are the neighbours on either side.
        QVERIFY(EmojiCatalog::items(-1).isEmpty());
        QVERIFY(EmojiCatalog::items(7).isEmpty());
        QCOMPARE(EmojiCatalog().icons().size(), EmojiCatalog::categories);
    }

    void columns_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("columns");
        // 6 px each side: (320 - 12) / 44 is exactly 7; one pixel more needs an eighth.
        QTest::newRow("320") << 320.0 << 7;
        QTest::newRow("321") << 321.0 << 8;
        // (40 - 12) / 44 is about 0.64, which rounds up to 1.
        QTest::newRow("narrow") << 40.0 << 1;
        // (0 - 12) / 44 is about -0.27, which rounds up to 0, so this row needs a minimum of one
        // column.
        QTest::newRow("nothing") << 0.0 << 1;
    }
    void columns()
    {
        QFETCH(double, width);
        QFETCH(int, columns);
        QCOMPARE(EmojiCatalog::columns(width), columns);
    }
};

VARNEL_TEST(TestEmojiCatalog)
#include "test_emoji_catalog.moc"
