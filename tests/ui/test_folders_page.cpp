// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_state_fixture.h"
#include "test_folder_ids.h"
#include "test_registry.h"

#include "i18n.h"
#include "ui/settings/folder_name.h"
#include "ui/settings/folders_page_state.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QList<ChatFolder> lettered(const QString &ids)
{
    QList<ChatFolder> folders;
    for (const QString &id : ids.split(u',', Qt::SkipEmptyParts))
        folders << ChatFolder{.id = id, .name = id};
    return folders;
}

QString rowsOf(const FoldersPageState &page)
{
    QStringList ids;
    for (int row = 0; row < page.rowCount(); ++row)
        ids << page.data(page.index(row), FoldersPageState::IdRole).toString();
    return ids.join(u',');
}

QStringList recommendedIds(const FoldersPageState &page)
{
    QStringList ids;
    for (const QVariant &entry : page.recommended())
        ids << entry.toMap().value(u"id"_s).toString();
    return ids;
}

} // namespace

// The folders page's list over the real settings file: moves by the drop gap, deleting, the
// recommended defaults, and what each row says.
class TestFoldersPage : public QObject
{
    Q_OBJECT

    AppStateFixture _fixture;
    std::unique_ptr<AppState> _state;

    void setFolders(QList<ChatFolder> folders)
    {
        QCoro::waitFor(_state->updateSettings([folders](Settings &s) { s.folders = folders; }));
    }
    QString savedIds() const { return joinedIds(Settings::load(_fixture.dir.path()).folders); }

private Q_SLOTS:
    void init()
    {
        _state = _fixture.start();
        // The start loads the stored language; these texts are the English ones.
        QCoro::waitFor(I18n::instance().load(u"en"_s));
    }
    void cleanup() { _state.reset(); }

    // The gap is counted before the folder is taken out; the gaps on either side of it change
    // nothing, and the model then announces no move (beginMoveRows refuses those).
    void move_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("gap");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first past the last") << u"A,B,C"_s << 0 << 3 << u"B,C,A"_s;
        QTest::newRow("last to the top") << u"A,B,C"_s << 2 << 0 << u"C,A,B"_s;
        QTest::newRow("first below the second") << u"A,B,C"_s << 0 << 2 << u"B,A,C"_s;
        QTest::newRow("middle to the top") << u"A,B,C"_s << 1 << 0 << u"B,A,C"_s;
        QTest::newRow("the gap above itself") << u"A,B,C"_s << 1 << 1 << u"A,B,C"_s;
        QTest::newRow("the gap below itself") << u"A,B,C"_s << 1 << 2 << u"A,B,C"_s;
        QTest::newRow("a list of one, above") << u"A"_s << 0 << 0 << u"A"_s;
        QTest::newRow("a list of one, below") << u"A"_s << 0 << 1 << u"A"_s;
        QTest::newRow("no such row") << u"A,B,C"_s << 3 << 0 << u"A,B,C"_s;
        QTest::newRow("a gap past the end") << u"A,B,C"_s << 0 << 4 << u"A,B,C"_s;
        QTest::newRow("a negative gap") << u"A,B,C"_s << 2 << -1 << u"A,B,C"_s;
    }
    void move()
    {
        QFETCH(QString, start);
        QFETCH(int, from);
        QFETCH(int, gap);
        QFETCH(QString, expected);
        setFolders(lettered(start));
        FoldersPageState page(*_state);
        QAbstractItemModelTester tester(&page, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy moves(&page, &QAbstractItemModel::rowsMoved);
        QSignalSpy resets(&page, &QAbstractItemModel::modelReset);

        QCOMPARE(page.move(from, gap), expected != start);
        QCOMPARE(moves.size(), expected != start ? 1 : 0);
        QCOMPARE(rowsOf(page), expected);
        QCOMPARE(joinedIds(_state->settings().folders), expected);
        // The page's own move is not undone and redone by the notification that follows it.
        QCOMPARE(resets.size(), 0);
        QTRY_COMPARE(savedIds(), expected);
        QCOMPARE(FoldersPageState::movedOrder(lettered(start), from, gap).has_value(), expected != start);
    }

    // A deleted default comes back under the recommended ones, in the default order, and "add"
    // appends it with an empty name; deleting takes every folder of that id.
    void removeAndAddDefaults()
    {
        QList<ChatFolder> folders = Settings::defaultFolders();
        folders << ChatFolder{.id = u"work"_s, .name = u"Work"_s} << ChatFolder{.id = u"work"_s, .name = u"Twin"_s};
        setFolders(folders);
        FoldersPageState page(*_state);
        QAbstractItemModelTester tester(&page, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(page.recommended().isEmpty());

        page.remove(u"work"_s);
        QCOMPARE(rowsOf(page), u"personal,groups,unread"_s);
        page.remove(u"unread"_s);
        page.remove(u"groups"_s);
        QCOMPARE(rowsOf(page), u"personal"_s);
        QCOMPARE(recommendedIds(page), (QStringList{u"groups"_s, u"unread"_s}));
        QCOMPARE(page.recommended().first().toMap().value(u"name"_s).toString(), u"Groups"_s);

        page.addDefault(u"unread"_s);
        page.addDefault(u"groups"_s);
        page.addDefault(u"groups"_s);
        page.addDefault(u"nonsense"_s);
        QCOMPARE(rowsOf(page), u"personal,unread,groups"_s);
        QVERIFY(page.recommended().isEmpty());
        const ChatFolder added = _state->settings().folders.last();
        QCOMPARE(added.name, QString());
        QVERIFY(added.groups && !added.direct && !added.unreadOnly);
        QCOMPARE(page.data(page.index(2), FoldersPageState::NameRole).toString(), u"Groups"_s);
        QTRY_COMPARE(savedIds(), u"personal,unread,groups"_s);
    }

    // The rules that apply, joined in a fixed order; nothing set reads as empty.
    void describe_data()
    {
        QTest::addColumn<ChatFolder>("folder");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing") << ChatFolder{.id = u"f"_s} << u"No chats yet"_s;
        QTest::newRow("direct, two chats, unread")
            << ChatFolder{.id = u"f"_s, .direct = true, .unreadOnly = true, .chatIds = {u"c1"_s, u"c2"_s}}
            << u"Personal chats, Chats: 2, Unread only"_s;
        QTest::newRow("everything") << ChatFolder{.id = u"f"_s, .direct = true, .groups = true, .unreadOnly = true,
                                                  .chatIds = {u"c1"_s}}
                                    << u"Personal chats, Groups, Chats: 1, Unread only"_s;
        QTest::newRow("groups only") << ChatFolder{.id = u"f"_s, .groups = true} << u"Groups"_s;
        QTest::newRow("unread alone") << ChatFolder{.id = u"f"_s, .unreadOnly = true} << u"Unread only"_s;
    }
    void describe()
    {
        QFETCH(ChatFolder, folder);
        QFETCH(QString, expected);
        QCOMPARE(FoldersPageState::describe(folder), expected);
    }

    // A folder without a name shows the translation of its id, in whichever language is loaded;
    // a name of its own stays as typed.
    void namesFollowTheLanguage()
    {
        const ChatFolder personal = Settings::defaultFolders().first();
        const ChatFolder own{.id = u"f1700000000000"_s, .name = u"<b>Work</b>"_s};
        QCOMPARE(folderName(personal), u"Personal"_s);
        QCOMPARE(folderName(own), u"<b>Work</b>"_s);
        setFolders({personal});
        FoldersPageState page(*_state);
        QCoro::waitFor(I18n::instance().load(u"ru"_s));
        QCOMPARE(folderName(personal), u"Личные"_s);
        QCOMPARE(folderName(own), u"<b>Work</b>"_s);
        QCOMPARE(page.data(page.index(0), FoldersPageState::NameRole).toString(), u"Личные"_s);
        QCoro::waitFor(I18n::instance().load(u"en"_s));
    }

    // The switch writes the setting, and the page follows a change made elsewhere.
    void showTabsFollowsTheSettings()
    {
        FoldersPageState page(*_state);
        QSignalSpy changed(&page, &FoldersPageState::changed);
        page.setShowTabs(false);
        QVERIFY(!_state->settings().showFolderTabs);
        QVERIFY(!page.showTabs());
        QTRY_VERIFY(!Settings::load(_fixture.dir.path()).showFolderTabs);
        QCoro::waitFor(_state->updateSettings([](Settings &s) { s.showFolderTabs = true; }));
        QVERIFY(page.showTabs());
        QVERIFY(changed.size() >= 2);
    }
};

VARNEL_TEST(TestFoldersPage)
#include "test_folders_page.moc"
