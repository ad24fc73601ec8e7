// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_registry.h"

#include "core/time.h"
#include "data/models.h"
#include "i18n.h"
#include "ui/format/chat_avatar.h"
#include "ui/format/format.h"
#include "ui/format/time_format.h"

#include <QTest>

namespace {

// Builds a time in the local zone, as a QDateTime made without a zone is. The default of noon
// keeps a row that gives just a date well away from both midnights.
QDateTime at(int y, int mo, int d, int h = 12, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

// Tuesday, 27 October 2026, half past midnight.
const QDateTime now = at(2026, 10, 27, 0, 30);

// Looks the key up in the language loaded at the moment of the call. The expected texts so come
// from the same table as the results, and a row checks which key was chosen, not how it is worded.
QString key(const char *k)
{
    return ::tr(QString::fromLatin1(k));
}

// The id also serves as the username, so a label or title that showed the username in place of the
// display name would stand out.
ChatMember member(const QString &id, const QString &name, std::optional<QString> avatar = std::nullopt)
{
    ChatMember m;
    m.userId = id;
    m.user.id = id;
    m.user.username = id;
    m.user.displayName = name;
    m.user.avatarPath = std::move(avatar);
    return m;
}

// The member list alone decides the case under test: just me, me with a peer, or nobody. The chat
// id stays c1, which is the seed to expect when there is no peer to take one from.
Chat direct(QList<ChatMember> members)
{
    Chat c;
    c.id = QStringLiteral("c1");
    c.type = ChatType::direct;
    c.members = std::move(members);
    return c;
}

// The title is stored exactly as given, blanks included, because the rows check how those are
// treated.
Chat group(const QString &title)
{
    Chat c;
    c.id = QStringLiteral("g1");
    c.type = ChatType::group;
    c.title = title;
    c.members = {member(QStringLiteral("me"), QStringLiteral("Me"))};
    return c;
}

// The viewer's id, handed to chatAvatar and chatTitle so that they can tell the peer from the
// viewer.
const QString me = QStringLiteral("me");

} // namespace

// Lets a Chat be a column of the test table and be fetched from it by type. It specialises a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Chat)

class TestFormat : public QObject
{
    Q_OBJECT

    ManualClock _clock{now};

private Q_SLOTS:
    // Qt Test runs this before any of the _data functions, so key() already finds English texts
    // when the tables are built.
    void initTestCase()
    {
        QCoro::waitFor(I18n::instance().load(QStringLiteral("en")));
    }
    // The I18n instance is shared, so the language set here is what code running later in the same
    // process finds.
    void cleanupTestCase()
    {
        QCoro::waitFor(I18n::instance().load(QStringLiteral("ru")));
    }

    // Seconds are cut off, not rounded: 09:05:59 reads 09:05.
    void time()
    {
        QCOMPARE(formatTime(QDateTime(QDate(2026, 1, 2), QTime(9, 5, 59))), QStringLiteral("09:05"));
        QCOMPARE(formatTime(at(2026, 1, 2, 23, 0)), QStringLiteral("23:00"));
    }

    // Calendar days count, not elapsed hours. The clock stands at 00:30 on a Tuesday, so 23:50 is
    // just 40 minutes back and yet yesterday.
    void chatTime_data()
    {
        QTest::addColumn<QDateTime>("t");
        QTest::addColumn<QString>("expected");
        QTest::newRow("today") << at(2026, 10, 27, 0, 5) << QStringLiteral("00:05");
        QTest::newRow("later today") << at(2026, 10, 27, 23, 59) << QStringLiteral("23:59");
        QTest::newRow("40 minutes ago, yesterday") << at(2026, 10, 26, 23, 50) << key("yesterday");
        // Wednesday, the oldest day still shown by its weekday; weekdays are numbered from Monday
        // as 1 to Sunday as 7.
        QTest::newRow("six days") << at(2026, 10, 21, 0, 30) << key("weekday_3");
        QTest::newRow("six days, first minute") << at(2026, 10, 21, 0, 0) << key("weekday_3");
        // The same weekday as today, so a name would be ambiguous; from here back the date is
        // shown, even for the last minute of that day.
        QTest::newRow("seven days") << at(2026, 10, 20, 0, 30) << QStringLiteral("20.10.26");
        QTest::newRow("seven days, last minute") << at(2026, 10, 20, 23, 59) << QStringLiteral("20.10.26");
        QTest::newRow("padded") << at(2005, 1, 9) << QStringLiteral("09.01.05");
        QTest::newRow("tomorrow") << at(2026, 10, 28) << key("weekday_3");
        // Times ahead have no such limit: 1 March 2027 is a Monday and shows as weekday_1.
        QTest::newRow("far ahead") << at(2027, 3, 1) << key("weekday_1");
        QTest::newRow("a Sunday") << at(2026, 10, 25) << key("weekday_7");
    }
    void chatTime()
    {
        QFETCH(QDateTime, t);
        QFETCH(QString, expected);
        QCOMPARE(formatChatTime(t, _clock), expected);
        QCOMPARE(Format(_clock).formatChatTime(t), expected);
        // A time given in UTC is shown by its local date all the same.
        QCOMPARE(formatChatTime(t.toUTC(), _clock), expected);
    }

    // Unlike the chat list's times, days here get no weekday names: apart from today and yesterday
    // they are written out with the year, even the current one.
    void day_data()
    {
        QTest::addColumn<QDateTime>("t");
        QTest::addColumn<QString>("expected");
        QTest::newRow("today") << at(2026, 10, 27, 0, 0) << key("today");
        QTest::newRow("yesterday") << at(2026, 10, 26, 23, 59) << key("yesterday");
        QTest::newRow("two days") << at(2026, 10, 25) << QStringLiteral("25 ") + key("month_10") + QStringLiteral(" 2026");
        QTest::newRow("not padded") << at(2026, 1, 5) << QStringLiteral("5 ") + key("month_1") + QStringLiteral(" 2026");
        QTest::newRow("tomorrow") << at(2026, 10, 28) << QStringLiteral("28 ") + key("month_10") + QStringLiteral(" 2026");
        QTest::newRow("other year") << at(1999, 12, 31) << QStringLiteral("31 ") + key("month_12") + QStringLiteral(" 1999");
    }
    void day()
    {
        QFETCH(QDateTime, t);
        QFETCH(QString, expected);
        QCOMPARE(formatDay(t, _clock), expected);
    }

    // The names are our own texts in both tables, never the keys showing through.
    void dayAndMonthNamesExist()
    {
        QStringList keys = {QStringLiteral("today"), QStringLiteral("yesterday")};
        for (int i = 1; i <= 7; ++i)
            keys.append(QStringLiteral("weekday_%1").arg(i));
        for (int i = 1; i <= 12; ++i)
            keys.append(QStringLiteral("month_%1").arg(i));
        for (const QString &language : {QStringLiteral("en"), QStringLiteral("ru")}) {
            // Reads the table straight from the built-in assets, so the loaded language stays
            // English for the check of October below.
            const auto table = I18n::read(language, I18n::builtInAssets());
            for (const QString &k : keys)
                QVERIFY2(!table.value(k).isEmpty(), qPrintable(language + u' ' + k));
        }
        QCOMPARE(key("month_10"), QStringLiteral("October"));
    }

    void avatars_data()
    {
        QTest::addColumn<Chat>("chat");
        QTest::addColumn<QString>("seed");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("title");
        // A direct chat with no member but me is the saved messages: my own picture is passed over
        // for the bookmark icon.
        QTest::newRow("saved") << direct({member(me, QStringLiteral("Me"), QStringLiteral("/me.png"))})
                               << "saved-messages" << "" << "" << "bookmark" << key("saved_messages");
        QTest::newRow("group") << group(QStringLiteral(" \u00E9lan ")) << "g1" << "\u00C9" << "" << ""
                               << " \u00E9lan ";
        // U+3000 is the ideographic space; it counts as blank too, so no letter is left and the
        // label falls back to the number sign.
        QTest::newRow("blank group") << group(QStringLiteral(" \u3000 ")) << "g1" << "#" << "" << "" << " \u3000 ";
        QTest::newRow("empty group") << group(QString()) << "g1" << "#" << "" << "" << "";
        // A code point, not a grapheme: the combining accent stays behind.
        QTest::newRow("combining") << group(QStringLiteral("e\u0301x")) << "g1" << "E" << "" << "" << "e\u0301x";
        // This letter takes two UTF-16 units, and the label must hold both; taking the first QChar
        // would leave half a surrogate pair.
        QTest::newRow("outside the BMP") << group(QStringLiteral("\U0001D538x")) << "g1" << "\U0001D538" << "" << ""
                                         << "\U0001D538x";
        // The seed is the peer's id, not the chat's, and the label takes the first letter of both
        // words.
        QTest::newRow("peer") << direct({member(me, QStringLiteral("Me")),
                                         member(QStringLiteral("u2"), QStringLiteral("ann lee"), QStringLiteral("/a.png"))})
                              << "u2" << "AL" << "/a.png" << "" << "ann lee";
        // An empty member list is not taken for saved messages, although there is no peer in
        // either case.
        QTest::newRow("no peer") << direct({}) << "c1" << "?" << "" << "" << key("unknown_user");
    }
    void avatars()
    {
        QFETCH(Chat, chat);
        QFETCH(QString, seed);
        QFETCH(QString, label);
        QFETCH(QString, image);
        QFETCH(QString, icon);
        QFETCH(QString, title);
        const ChatAvatar avatar = chatAvatar(chat, me);
        QCOMPARE(avatar.seed, seed);
        QCOMPARE(avatar.label, label);
        QCOMPARE(avatar.imagePath, image);
        QCOMPARE(avatar.icon, icon);
        QCOMPARE(chatTitle(chat, me), title);
    }
};


VARNEL_TEST(TestFormat)
#include "test_format.moc"
