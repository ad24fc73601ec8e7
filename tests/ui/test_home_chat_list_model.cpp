// SPDX-License-Identifier: GPL-3.0-or-later
#include "home_chat_records.h"
#include "test_registry.h"

#include "state/settings.h"
#include "ui/home/home_chat_list_model.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace home_chat_records;

namespace {

// What the model announced, as "insert", "remove", "move", "change <row>", "reset" and
// "layout"; a reset or a layout change must never show up.
struct ModelLog
{
    // Logs what happens from here on, so the tests first fill the model and then attach the log.
    // The lambdas hold this, so the log has to stay where it was built; its QObject member already
    // rules out copying.
    explicit ModelLog(QAbstractItemModel *model)
    {
        QObject::connect(model, &QAbstractItemModel::rowsInserted, &context, [this] { seen << u"insert"_s; });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, &context, [this] { seen << u"remove"_s; });
        QObject::connect(model, &QAbstractItemModel::rowsMoved, &context, [this] { seen << u"move"_s; });
        QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, &context, [this] { seen << u"reset"_s; });
        QObject::connect(model, &QAbstractItemModel::layoutChanged, &context, [this] { seen << u"layout"_s; });
        // Just the first row of the range is kept: one signal for rows 1 to 3 would read as
        // "change 1". The roles are not logged.
        QObject::connect(model, &QAbstractItemModel::dataChanged, &context,
                         [this](const QModelIndex &first) { seen << u"change "_s + QString::number(first.row()); });
    }
    // Counts signals, not rows: two neighbouring rows inserted together count once. The entry must
    // match as a whole, so changes, which carry their row, are read through changedRows() instead.
    int count(const QString &kind) const { return int(seen.count(kind)); }
    // The rows in the order they were signalled, repeats included, so a test can check the
    // sequence as well as the set. The 7 is the length of "change " with its blank.
    QList<int> changedRows() const
    {
        QList<int> rows;
        for (const QString &entry : seen) {
            if (entry.startsWith(u"change "))
                rows << entry.mid(7).toInt();
        }
        return rows;
    }
    void clear() { seen.clear(); }

    // The receiver of the connections. They end when it is destroyed, so the model can outlive the
    // log, as it does in these tests, where the model is declared first.
    QObject context;
    QStringList seen;
};

// The ids of the rows as the model shows them, after any filter, from top to bottom.
QStringList ids(const HomeChatListModel &model)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.idAt(row);
    return out;
}

// Each record is built from its id alone, so a chat that is in both the old and the new list is
// made from the same values twice. The check that unchanged records change no row rests on this.
QList<Chat> chatsOf(const QStringList &order)
{
    QList<Chat> out;
    for (const QString &id : order)
        out << direct(id, u"Peer "_s + id);
    return out;
}

} // namespace

// The keyed rows of the home list: reloads become moves, inserts, removals and changed rows.
class TestHomeChatListModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each reload against the rows before it, compared with its own result and what it signalled.
    void reloadsAreDiffedByChatId_data()
    {
        // The three numbers count signals, and neighbouring rows share one.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("moved");
        QTest::newRow("same list") << QStringList{u"a"_s, u"b"_s, u"c"_s} << QStringList{u"a"_s, u"b"_s, u"c"_s} << 0 << 0 << 0;
        // One move is expected, c past both others, rather than a and b each moving down.
        QTest::newRow("one to the top") << QStringList{u"a"_s, u"b"_s, u"c"_s} << QStringList{u"c"_s, u"a"_s, u"b"_s} << 0 << 0 << 1;
        // Three new chats but two inserts: x stands alone at the top, while y and z are
        // neighbours.
        QTest::newRow("new chats") << QStringList{u"a"_s, u"b"_s} << QStringList{u"x"_s, u"a"_s, u"y"_s, u"z"_s, u"b"_s} << 2 << 0 << 0;
        QTest::newRow("gone chats") << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s} << QStringList{u"a"_s, u"d"_s} << 0 << 1 << 0;
        // Removing b leaves a, c; one move swaps them and one insert puts d on top, so one signal
        // of each kind is enough.
        QTest::newRow("all of it") << QStringList{u"a"_s, u"b"_s, u"c"_s} << QStringList{u"d"_s, u"c"_s, u"a"_s} << 1 << 1 << 1;
        QTest::newRow("from empty") << QStringList{} << QStringList{u"a"_s, u"b"_s} << 1 << 0 << 0;
        // Even emptying the list has to be a removal of its rows and not a reset.
        QTest::newRow("to empty") << QStringList{u"a"_s, u"b"_s} << QStringList{} << 0 << 1 << 0;
    }
    void reloadsAreDiffedByChatId()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(int, inserted);
        QFETCH(int, removed);
        QFETCH(int, moved);
        HomeChatListModel model;
        model.setMeId(me);
        model.setChats(chatsOf(before));
        // Attached after the first fill, so the inserts of the old list are not counted.
        ModelLog log(&model);
        model.setChats(chatsOf(after));
        QCOMPARE(ids(model), after);
        QCOMPARE(log.count(u"insert"_s), inserted);
        QCOMPARE(log.count(u"remove"_s), removed);
        QCOMPARE(log.count(u"move"_s), moved);
        // Unchanged records change no row.
        QCOMPARE(log.changedRows(), QList<int>{});
        QCOMPARE(log.count(u"reset"_s), 0);
        QCOMPARE(log.count(u"layout"_s), 0);
    }

    // A reload changes only the rows whose chat changed; the row objects QML holds stay.
    void aChangedChatChangesItsRowOnly()
    {
        // The order is that of the list handed to setChats(): b gets a new message here and still
        // stays at row 1. Moving a chat up is the work of updateChat().
        HomeChatListModel model;
        model.setMeId(me);
        QList<Chat> chats = chatsOf({u"a"_s, u"b"_s, u"c"_s});
        model.setChats(chats);
        ModelLog log(&model);
        chats[1] = withMessage(chats[1], message(u"u-b"_s, u"new"_s));
        chats[1].unread = 1;
        model.setChats(chats);
        // The new preview and the new badge arrive together, in one signal for the row.
        QCOMPARE(log.changedRows(), QList<int>{1});
        QCOMPARE(model.get(1).value(u"previewText"_s), u"new"_s);
        QCOMPARE(model.get(1).value(u"badgeText"_s), u"1"_s);
    }

    // One chat's fresh record: its row changes and goes to the top of its group.
    void oneChatUpdates()
    {
        // Row 0 is pinned and forms a group of its own, so the top for the other chats is row 1.
        HomeChatListModel model;
        model.setMeId(me);
        QList<Chat> chats = chatsOf({u"p"_s, u"a"_s, u"b"_s, u"c"_s});
        chats[0].pinned = true;
        model.setChats(chats);
        ModelLog log(&model);

        model.updateChat(withMessage(chats[3], message(u"u-c"_s, u"news"_s, 30)), false);
        QCOMPARE(ids(model), (QStringList{u"p"_s, u"c"_s, u"a"_s, u"b"_s}));
        QCOMPARE(log.count(u"move"_s), 1);
        // The change is signalled at row 1, where c stands after the move, and not at row 3, where
        // it came from.
        QCOMPARE(log.changedRows(), QList<int>{1});
        log.clear();

        // A read mark does not move it.
        Chat readA = chats[1];
        // The copy of a gets no new message, so a keeps row 2 below c, even though it has just
        // been updated.
        readA.unread = 0;
        model.updateChat(readA, false);
        QCOMPARE(ids(model), (QStringList{u"p"_s, u"c"_s, u"a"_s, u"b"_s}));
        QCOMPARE(log.count(u"move"_s), 0);
        log.clear();

        // A new chat comes in; an archived one leaves.
        model.updateChat(withMessage(direct(u"n"_s, u"New"_s), message(u"u-n"_s, u"first"_s, 40)), false);
        QCOMPARE(ids(model), (QStringList{u"p"_s, u"n"_s, u"c"_s, u"a"_s, u"b"_s}));
        // The list keeps the order p, a, b, c it was built in, so index 2 is b, although b is at
        // row 4 of the model by now.
        Chat archived = chats[2];
        archived.archived = true;
        model.updateChat(archived, false);
        QCOMPARE(ids(model), (QStringList{u"p"_s, u"n"_s, u"c"_s, u"a"_s}));
        // The log was last cleared before the new chat came in, so these counts cover both steps:
        // n inserted, b removed.
        QCOMPARE(log.count(u"insert"_s), 1);
        QCOMPARE(log.count(u"remove"_s), 1);
        QCOMPARE(log.count(u"reset"_s), 0);
    }

    // Filters hide and show rows over the one list; the unfiltered rail keeps every chat.
    void filtersAreAppliedOverTheList()
    {
        HomeChatListModel list;
        HomeChatListModel rail;
        for (HomeChatListModel *model : {&list, &rail})
            model->setMeId(me);
        // With filtered off the model takes no notice of folder or query.
        rail.setFilter(ChatListFilter{.filtered = false, .query = {}, .folderId = u"all"_s, .tabs = {}});
        const QList<Chat> chats{direct(u"d1"_s, u"Abby"_s, 2), group(u"g1"_s, u"Team"_s), direct(u"d2"_s, u"Bob"_s)};
        list.setChats(chats);
        rail.setChats(chats);
        ModelLog log(&list);
        list.setFilter(ChatListFilter{.filtered = true, .query = {}, .folderId = u"groups"_s,
                                      .tabs = Settings::defaultFolders()});
        QCOMPARE(ids(list), QStringList{u"g1"_s});
        // A query searches beyond the chosen folder: with "groups" still selected it finds Abby
        // and Bob, which are direct chats, and drops the group Team, which has no b in its name.
        list.setFilter(ChatListFilter{.filtered = true, .query = u"b"_s, .folderId = u"groups"_s,
                                      .tabs = Settings::defaultFolders()});
        QCOMPARE(ids(list), (QStringList{u"d1"_s, u"d2"_s}));
        QCOMPARE(log.count(u"reset"_s), 0);
        // An update of a chat the filter hides adds no row.
        Chat team = chats[1];
        team.unread = 4;
        list.updateChat(team, false);
        rail.updateChat(team, false);
        QCOMPARE(ids(list), (QStringList{u"d1"_s, u"d2"_s}));
        // The rail gets the same update and keeps g1 in the middle: a higher unread count alone
        // does not move a chat.
        QCOMPARE(ids(rail), (QStringList{u"d1"_s, u"g1"_s, u"d2"_s}));
        QCOMPARE(rail.get(1).value(u"railBadgeText"_s), u"4"_s);
    }

    // Selection, typing and presence come from outside the record and change only their role.
    void outsideStateChangesOneRole()
    {
        HomeChatListModel model;
        model.setMeId(me);
        QSet<QString> online;
        // The lookup holds the set by reference, so it sees what the test assigns later. The model
        // learns of such a change when refreshPresence() makes it ask again.
        model.setPresenceLookup([&online](const QString &userId) { return online.contains(userId); });
        model.setChats({direct(u"a"_s, u"A"_s), direct(u"b"_s, u"B"_s), saved(), group(u"g"_s, u"G"_s)});
        ModelLog log(&model);
        model.setSelectedId(u"b"_s);
        QVERIFY(model.get(1).value(u"selected"_s).toBool());
        model.setSelectedId(u"a"_s);
        // Selecting b changes row 1; selecting a then changes row 1 again, to clear the old mark,
        // before row 0.
        QCOMPARE(log.changedRows(), (QList<int>{1, 1, 0}));
        QVERIFY(!model.get(1).value(u"selected"_s).toBool());
        log.clear();

        // The set holds user ids, not chat ids: u-b is the peer of chat b. My own id is there to
        // tempt the saved messages at row 2, which must not be signalled either.
        online = {u"u-b"_s, me};
        model.refreshPresence();
        QCOMPARE(log.changedRows(), QList<int>{1});
        QVERIFY(model.get(1).value(u"online"_s).toBool());
        // Saved messages are never online, even when I am.
        QVERIFY(!model.get(2).value(u"online"_s).toBool());
        log.clear();

        model.setTyping(u"g"_s, true);
        QCOMPARE(log.changedRows(), QList<int>{3});
        QVERIFY(model.get(3).value(u"typing"_s).toBool());
        // A reload with the same records keeps all of it.
        model.setChats({direct(u"a"_s, u"A"_s), direct(u"b"_s, u"B"_s), saved(), group(u"g"_s, u"G"_s)});
        QVERIFY(model.get(0).value(u"selected"_s).toBool());
        QVERIFY(model.get(3).value(u"typing"_s).toBool());
        // The log was not cleared after setTyping(), so the one entry is from there and the reload
        // added none.
        QCOMPARE(log.changedRows(), QList<int>{3});
    }

    // Looks at get() as QML would: a map keyed by role name, with the chat record nested in it as
    // a map of its own and its type given as text.
    void theRecordAsAMap()
    {
        HomeChatListModel model;
        model.setMeId(me);
        Chat chat = withMessage(group(u"g"_s, u"Team"_s, {user(u"u-v"_s, u"Vika"_s)}), message(u"u-v"_s, u"hey"_s));
        chat.e2ee = false;
        chat.draft = u"later"_s;
        model.setChats({chat});
        const QVariantMap row = model.get(0);
        const QVariantMap record = row.value(u"chat"_s).toMap();
        QCOMPARE(record.value(u"type"_s), u"group"_s);
        QCOMPARE(record.value(u"lastMessage"_s).toMap().value(u"text"_s), u"hey"_s);
        // Two members, although the test names just Vika; the other one comes from the helpers
        // that build the record.
        QCOMPARE(record.value(u"members"_s).toList().size(), 2);
        QCOMPARE(row.value(u"title"_s), u"Team"_s);
        QVERIFY(row.value(u"isGroup"_s).toBool());
        QVERIFY(row.value(u"hasDraft"_s).toBool());
        QCOMPARE(row.value(u"menuEntries"_s).toList().size(), 3);
        QCOMPARE(model.rowOf(u"g"_s), 0);
        // An unknown id gives -1, and a row past the end gives an empty map, so callers can test
        // for both without checking the range first.
        QCOMPARE(model.rowOf(u"x"_s), -1);
        QVERIFY(model.get(5).isEmpty());
    }
};

VARNEL_TEST(TestHomeChatListModel)
#include "test_home_chat_list_model.moc"
