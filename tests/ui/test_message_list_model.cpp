// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_registry.h"

#include "core/time.h"
#include "data/models.h"
#include "i18n.h"
#include "ui/chat/message_list_model.h"
#include "ui/chat/presence_text.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A fixed day keeps the offsets in the tables meaningful: 43200 seconds in either direction reach
// midnight.
const QDateTime noon = QDateTime(QDate(2026, 3, 10), QTime(12, 0));

// "id@seconds-from-noon/sender"; seq follows the time, so a message keeps it across windows.
QList<Message> window(const QStringList &rows)
{
    QList<Message> list;
    for (const QString &row : rows) {
        Message m;
        m.id = row.section(u'@', 0, 0);
        const QString rest = row.section(u'@', 1);
        // For "b@10/u2" the part before the slash is the offset, 10 seconds after noon. A negative
        // offset goes back before noon.
        m.createdAt = noon.addSecs(rest.section(u'/', 0, 0).toLongLong());
        // A row without a sender belongs to u1, so plain rows such as "a@0" and "b@10" can form
        // one run.
        m.senderId = rest.section(u'/', 1).isEmpty() ? u"u1"_s : rest.section(u'/', 1);
        // Offset 0 gives seq 1 and offset 600 gives 601. Since it depends on the time only, an id
        // written the same way in two windows is the same message in both.
        m.seq = rest.section(u'/', 0, 0).toLongLong() + 1;
        m.chatId = u"c"_s;
        // The text repeats the id, so a row that shows another message's content is noticed.
        m.text = m.id;
        list << m;
    }
    return list;
}

// Row 0 of the model is the newest message, so the result is newest first, the reverse of what
// window() takes.
QStringList ids(const MessageListModel &model)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.idAt(row);
    return out;
}

// A row's flags as "first,last,newDay" letters: "FLD", "-L-"…
QString flags(const MessageListModel &model, int row)
{
    // The three letters are joined in a fixed order, so the first one tells whether the row starts
    // a run.
    const QModelIndex at = model.index(row);
    return QString(model.data(at, MessageListModel::FirstInRunRole).toBool() ? u'F' : u'-')
           + (model.data(at, MessageListModel::LastInRunRole).toBool() ? u'L' : u'-')
           + (model.data(at, MessageListModel::NewDayRole).toBool() ? u'D' : u'-');
}

} // namespace

// The tables are written oldest first while the model counts rows from the newest, so row numbers
// in expected signals run backwards: of a, b, c, the last is row 0. Keep this in mind when adding
// rows.
class TestMessageListModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runsAndDays_data()
    {
        QTest::addColumn<QStringList>("rows"); // oldest first
        QTest::addColumn<QStringList>("expected"); // flags, oldest first
        // A run allows a gap of less than 300 seconds. At 299 the two rows share a run, so a is
        // its first and b its last; only a opens the day.
        QTest::newRow("4:59 continues the run") << QStringList{u"a@0"_s, u"b@299"_s}
                                                << QStringList{u"F-D"_s, u"-L-"_s};
        // At exactly 300 seconds both rows stand alone, each being first and last of its own run.
        QTest::newRow("5:00 starts a new one") << QStringList{u"a@0"_s, u"b@300"_s}
                                               << QStringList{u"FLD"_s, u"FL-"_s};
        // The gap is only 10 seconds, but a new sender ends the run; b and c then form one of
        // their own.
        QTest::newRow("another sender") << QStringList{u"a@0/u1"_s, u"b@10/u2"_s, u"c@20/u2"_s}
                                        << QStringList{u"FLD"_s, u"F--"_s, u"-L-"_s};
        // 23:59 and 00:01 of the next day.
        QTest::newRow("across midnight") << QStringList{u"a@43140"_s, u"b@43260"_s}
                                         << QStringList{u"FLD"_s, u"FLD"_s};
    }
    void runsAndDays()
    {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, expected);
        MessageListModel model;
        model.apply(window(rows), {.meId = u"me"_s, .isGroup = true});
        QStringList got;
        // Walks from the highest row, the oldest message, down to 0 to match the order of the
        // table.
        for (int row = model.rowCount() - 1; row >= 0; --row)
            got << flags(model, row);
        QCOMPARE(got, expected);
        // A group shows the name on the first of each run.
        for (int row = 0; row < model.rowCount(); ++row) {
            // The model must show the name exactly where a run starts, and on no other row. This
            // holds because the context says isGroup.
            QCOMPARE(model.data(model.index(row), MessageListModel::ShowNameRole).toBool(),
                     flags(model, row).startsWith(u'F'));
        }
    }

    void keyedChanges_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("signals"); // the order of change signals: I(first,last) R(…) M(from,to) C(row)
        // Only the insertion at row 0 is expected: c comes 600 seconds after b, too late to join
        // its run, so b keeps its flags.
        QTest::newRow("new message") << QStringList{u"a@0"_s, u"b@600"_s} << QStringList{u"a@0"_s, u"b@600"_s, u"c@1200"_s}
                                     << u"I(0,0)"_s;
        // The old oldest row loses its day chip: an older message of its day is loaded now.
        QTest::newRow("older page") << QStringList{u"c@1200"_s, u"d@1800"_s}
                                    << QStringList{u"a@0"_s, u"b@600"_s, u"c@1200"_s, u"d@1800"_s}
                                    << u"C(1) I(2,3)"_s;
        // b is row 1 of three. Its neighbours are far enough apart in time that their flags stay
        // the same without it.
        QTest::newRow("removed in the middle") << QStringList{u"a@0"_s, u"b@600"_s, u"c@1200"_s}
                                               << QStringList{u"a@0"_s, u"c@1200"_s} << u"R(1,1)"_s;
        // A pending message sorted as newest gets its number and moves below a newer one.
        QTest::newRow("moved") << QStringList{u"a@0"_s, u"c@1200"_s, u"b@600"_s}
                               << QStringList{u"a@0"_s, u"b@600"_s, u"c@1200"_s} << u"M(1,0)"_s;
        // b's neighbour in the same run arrives: b is no longer the last of its run.
        QTest::newRow("a neighbour changes flags") << QStringList{u"a@0"_s, u"b@600"_s}
                                                   << QStringList{u"a@0"_s, u"b@600"_s, u"c@610"_s}
                                                   << u"I(0,0) C(1)"_s;
        // Applying an equal window must stay silent, or views would redraw for nothing.
        QTest::newRow("nothing changed") << QStringList{u"a@0"_s, u"b@600"_s} << QStringList{u"a@0"_s, u"b@600"_s}
                                         << QString();
    }
    void keyedChanges()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(QString, signals);
        MessageListModel model;
        model.apply(window(before), {.meId = u"me"_s});
        QStringList seen;
        // Connected after the first apply(), so only the changes of the second one are recorded,
        // in the order they happen.
        connect(&model, &QAbstractItemModel::rowsInserted, this,
                [&](const QModelIndex &, int first, int last) { seen << u"I(%1,%2)"_s.arg(first).arg(last); });
        connect(&model, &QAbstractItemModel::rowsRemoved, this,
                [&](const QModelIndex &, int first, int last) { seen << u"R(%1,%2)"_s.arg(first).arg(last); });
        connect(&model, &QAbstractItemModel::rowsMoved, this,
                [&](const QModelIndex &, int from, int, const QModelIndex &, int to) {
                    // In Qt, the target is the row before which the moved one is placed. In the
                    // "moved" case the rows b, c, a become c, b, a by taking row 1 to before row
                    // 0, hence M(1,0).
                    seen << u"M(%1,%2)"_s.arg(from).arg(to);
                });
        // Only the top index is recorded, so a change over several rows would be logged as its
        // first row.
        connect(&model, &QAbstractItemModel::dataChanged, this,
                [&](const QModelIndex &at) { seen << u"C(%1)"_s.arg(at.row()); });
        // A reset would make an attached view rebuild its rows and lose its place, so the model
        // has to express each of these changes as single steps.
        QSignalSpy reset(&model, &QAbstractItemModel::modelAboutToBeReset);

        QList<Message> next = window(after);
        // The ids keep their messages: seq and text follow the id, not the position.
        model.apply(next, {.meId = u"me"_s});
        QCOMPARE(seen.join(u' '), signals);
        QCOMPARE(reset.size(), 0);
        QStringList newestFirst;
        // Reversed, since the window is oldest first and the model newest first.
        for (auto it = next.crbegin(); it != next.crend(); ++it)
            newestFirst << it->id;
        QCOMPARE(ids(model), newestFirst);
    }

    // A page added at the far end gives the rows the whole window would, and touches only the
    // oldest row shown besides the new ones.
    void anOlderPageGivesTheWholeWindowsRows_data()
    {
        QTest::addColumn<QStringList>("page");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("signals");
        // The shown rows are d at 0 and c at 1. b lies 10 seconds before c, so c stops being the
        // start of both its run and the day, and a and b arrive as rows 2 and 3.
        QTest::newRow("same run: the oldest shown loses its chip and its run start")
            << QStringList{u"a@0"_s, u"b@10"_s} << QStringList{u"c@20"_s, u"d@30"_s} << u"C(1) I(2,3)"_s;
        // c still starts its run, as the older message is by u2, but the day now starts with a, so
        // row 1 changes all the same.
        QTest::newRow("same day, another sender") << QStringList{u"a@0/u2"_s} << QStringList{u"c@20"_s, u"d@30"_s}
                                                  << u"C(1) I(2,2)"_s;
        // 43300 seconds before noon is 23:58:20 of the previous day. c remains the first of its
        // day and of its run, so only the insertion is expected.
        QTest::newRow("the day before: nothing shown changes")
            << QStringList{u"a@-43300"_s, u"b@-43290"_s} << QStringList{u"c@20"_s, u"d@30"_s} << u"I(2,3)"_s;
        // The oldest shown ends its run on the row after it; that must survive.
        QTest::newRow("oldest shown ends its run") << QStringList{u"a@0"_s} << QStringList{u"c@20"_s, u"d@30/u2"_s}
                                                   << u"C(1) I(2,2)"_s;
        // The only row shown is the newest and the oldest at once, so the change is at row 0 and
        // the page starts at row 1.
        QTest::newRow("one row shown") << QStringList{u"a@0"_s, u"b@10"_s} << QStringList{u"c@20"_s}
                                       << u"C(0) I(1,2)"_s;
    }
    void anOlderPageGivesTheWholeWindowsRows()
    {
        QFETCH(QStringList, page);
        QFETCH(QStringList, shown);
        QFETCH(QString, signals);
        // Both models get the same context, so a difference between them can only come from the
        // way the rows were added.
        const MessageListContext context{.meId = u"me"_s, .isGroup = true};
        MessageListModel paged;
        paged.apply(window(shown), context);
        QStringList seen;
        connect(&paged, &QAbstractItemModel::rowsInserted, this,
                [&](const QModelIndex &, int first, int last) { seen << u"I(%1,%2)"_s.arg(first).arg(last); });
        connect(&paged, &QAbstractItemModel::dataChanged, this,
                [&](const QModelIndex &at) { seen << u"C(%1)"_s.arg(at.row()); });
        // Gets the page alone, without the messages already shown. The model has to work out the
        // seam between b and c from what it holds.
        paged.appendOlder(window(page), context);
        QCOMPARE(seen.join(u' '), signals);

        MessageListModel whole;
        // The reference: the same messages given as one window, with the flags worked out in a
        // single pass.
        whole.apply(window(page + shown), context);
        QCOMPARE(ids(paged), ids(whole));
        // Going through roleNames() compares each role the model exposes, so a role added later is
        // covered without changing this test.
        const QHash<int, QByteArray> roles = whole.roleNames();
        for (int row = 0; row < whole.rowCount(); ++row) {
            for (auto role = roles.cbegin(); role != roles.cend(); ++role) {
                QCOMPARE(paged.data(paged.index(row), role.key()), whole.data(whole.index(row), role.key()));
            }
        }
    }

    void anEditChangesOneRowAndItsMap()
    {
        MessageListModel model;
        // The messages are 600 seconds apart, so each is a run by itself and an edit of b has no
        // neighbour to affect.
        QList<Message> list = window({u"a@0"_s, u"b@600"_s, u"c@1200"_s});
        model.apply(list, {.meId = u"u1"_s});
        QCOMPARE(model.data(model.index(1), MessageListModel::MessageRole).toMap().value(u"text"_s), u"b"_s);
        // The default sender is u1, which is also the viewer here.
        QVERIFY(model.data(model.index(1), MessageListModel::IsMineRole).toBool());
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        list[1].text = u"b, edited"_s;
        // The edit changes the text and the edit time together, but must still be reported once,
        // for row 1 only.
        list[1].editedAt = noon.addSecs(700);
        model.apply(list, {.meId = u"u1"_s});
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().toModelIndex().row(), 1);
        QCOMPARE(model.data(model.index(1), MessageListModel::MessageRole).toMap().value(u"text"_s), u"b, edited"_s);

        // The highlight touches only the rows it leaves and enters.
        changed.clear();
        model.setHighlightId(u"a"_s);
        model.setHighlightId(u"c"_s);
        // Moving onto a, row 2, is one change. Moving on to c is two: a loses the highlight and
        // row 0 gains it.
        QCOMPARE(changed.size(), 3);
        QVERIFY(model.data(model.index(0), MessageListModel::HighlightedRole).toBool());
        QVERIFY(!model.data(model.index(2), MessageListModel::HighlightedRole).toBool());
    }

    void repliesAndForwardsNameTheirAuthors()
    {
        // In the model these become fwd at row 0, reply at row 1 and target at row 2.
        QList<Message> list = window({u"target@0/u2"_s, u"reply@60/u1"_s, u"fwd@120/u1"_s});
        list[1].replyToId = u"target"_s;
        list[2].forwardedFromId = u"u3"_s;
        // u1 is left out on purpose, so that the sender of the reply is unknown to the model.
        const QHash<QString, UserProfile> users{{u"u2"_s, {.id = u"u2"_s, .displayName = u"Bea"_s}},
                                                {u"u3"_s, {.id = u"u3"_s, .displayName = u"Cid"_s}}};
        // The answered message is looked up here by its id; its senderId, u2, then leads to the
        // name Bea in users.
        const QHash<QString, Message> refs{{u"target"_s, list[0]}};
        MessageListModel model;
        // The context holds pointers to users and refs, so both must live at least as long as the
        // call.
        model.apply(list, {.meId = u"u1"_s, .isGroup = true, .users = &users, .refs = &refs});
        QCOMPARE(model.data(model.index(1), MessageListModel::ReplyToRole).toMap().value(u"id"_s), u"target"_s);
        QCOMPARE(model.data(model.index(1), MessageListModel::ReplyNameRole).toString(), u"Bea"_s);
        // The name shown is that of u3, the original author, not of u1, who sent the forward.
        QCOMPARE(model.data(model.index(0), MessageListModel::ForwardedNameRole).toString(), u"Cid"_s);
        // Unknown sender: no map.
        QVERIFY(!model.data(model.index(1), MessageListModel::SenderRole).isValid());
        QCOMPARE(model.data(model.index(2), MessageListModel::SenderRole).toMap().value(u"displayName"_s), u"Bea"_s);
    }

    void presenceTexts_data()
    {
        QTest::addColumn<bool>("online");
        // Exactly -1 means that no time is known. Other negative values are real and lie in the
        // future, as in the -30 row.
        QTest::addColumn<qint64>("secondsAgo"); // -1: no time
        QTest::addColumn<QString>("approx");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("param"); // the one parameter's value, "" for none
        QTest::newRow("online") << true << qint64(-1) << QString() << u"online"_s << QString();
        QTest::newRow("recently") << false << qint64(-1) << u"recently"_s << u"last_seen_recently"_s << QString();
        QTest::newRow("week") << false << qint64(-1) << u"week"_s << u"last_seen_week"_s << QString();
        QTest::newRow("month") << false << qint64(-1) << u"month"_s << u"last_seen_month"_s << QString();
        // A bucket the code does not know falls back to "long ago" instead of showing nothing.
        QTest::newRow("unknown bucket") << false << qint64(-1) << u"decade"_s << u"last_seen_long_ago"_s << QString();
        // With neither a time nor a bucket the text is empty.
        QTest::newRow("nothing") << false << qint64(-1) << QString() << QString() << QString();
        QTest::newRow("30 s in the future") << false << qint64(-30) << QString() << u"last_seen_just_now"_s << QString();
        // Counted from 00:30, 59 minutes ago is 23:31 of the day before. The minutes still win, so
        // the calendar matters only from an hour on.
        QTest::newRow("59 min") << false << qint64(59 * 60) << QString() << u"last_seen_minutes"_s << u"59"_s;
        // 49 hours before 00:30 on 10 March is 23:30 on 7 March, which gives the date 07.03.26.
        QTest::newRow("two days back") << false << qint64(49 * 3600) << QString() << u"last_seen_date"_s << u"07.03.26"_s;
    }
    void presenceTexts()
    {
        QFETCH(bool, online);
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, approx);
        QFETCH(QString, key);
        QFETCH(QString, param);
        const QDateTime now(QDate(2026, 3, 10), QTime(0, 30));
        Presence presence{.online = online, .approx = approx};
        // For -1 lastSeen stays invalid, so the text has to come from online or approx.
        if (secondsAgo != -1)
            presence.lastSeen = now.addSecs(-secondsAgo);
        QString expected;
        // An empty key stands for an empty text; calling tr() with it would not express that.
        if (!key.isEmpty()) {
            TrParams params;
            // Each text names its parameter differently: n for a number of minutes, d for a date.
            // The number is passed as an int, not as a string.
            if (key == u"last_seen_minutes")
                params = {{u"n"_s, param.toInt()}};
            else if (key == u"last_seen_yesterday")
                params = {{u"t"_s, param}};
            else if (key == u"last_seen_date")
                params = {{u"d"_s, param}};
            expected = ::tr(key, params);
        }
        QCOMPARE(presenceText(presence, now), expected);
    }

    void presenceTodayAndAcrossMidnight_data()
    {
        QTest::addColumn<QTime>("nowTime");
        QTest::addColumn<QDateTime>("seen");
        QTest::addColumn<QString>("key");
        const QDate day(2026, 3, 10);
        // 61 minutes ago, still today.
        QTest::newRow("today") << QTime(14, 0) << QDateTime(day, QTime(12, 59)) << u"last_seen_today"_s;
        // Only 61 minutes, but yesterday by the calendar.
        QTest::newRow("yesterday by the calendar") << QTime(0, 30) << QDateTime(day.addDays(-1), QTime(23, 29))
                                                   << u"last_seen_yesterday"_s;
        // 47 hours: two calendar days back, not "yesterday".
        QTest::newRow("two days") << QTime(23, 0) << QDateTime(day.addDays(-2), QTime(0, 0)) << u"last_seen_date"_s;
    }
    void presenceTodayAndAcrossMidnight()
    {
        QFETCH(QTime, nowTime);
        QFETCH(QDateTime, seen);
        QFETCH(QString, key);
        // The time of day is varied while the date stays fixed, so the same distance in time can
        // fall on either side of midnight.
        const QDateTime now(QDate(2026, 3, 10), nowTime);
        const QString text = presenceText({.online = false, .lastSeen = seen}, now);
        const QString t = seen.toString(u"HH:mm"_s);
        // The date text takes the day only, while the texts for today and yesterday take the clock
        // time. Both are derived from seen, so the table needs only the key.
        const QString expected = key == u"last_seen_date" ? ::tr(key, {{u"d"_s, seen.toString(u"dd.MM.yy"_s)}})
                                                          : ::tr(key, {{u"t"_s, t}});
        QCOMPARE(text, expected);
    }
};

VARNEL_TEST(TestMessageListModel)
#include "test_message_list_model.moc"
