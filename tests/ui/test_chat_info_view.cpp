// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui_input.h"
#include "local_chats_fixture.h"
#include "qml_window.h"
#include "test_registry.h"

#include "core/completion.h"
#include "i18n.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A local repository whose preference changes wait for the test, as a slow disk would.
class SlowPrefs : public LocalDemoRepository
{
public:
    using LocalDemoRepository::LocalDemoRepository;
    // Held by shared_ptr because setChatPrefs keeps its own copy while it is suspended. The
    // completion it waits on then stays alive even if the member is replaced.
    std::shared_ptr<Completion<void>> gate = std::make_shared<Completion<void>>();
    // The arguments are taken by value, so they live in the coroutine's frame and are still valid
    // when it resumes after the gate opens.
    QCoro::Task<void> setChatPrefs(QString chatId, ChatPrefsChange change) override
    {
        const std::shared_ptr<Completion<void>> waiting = gate;
        co_await waiting->ready();
        // The base class is called only after the wait, so until the gate opens the store holds
        // the old preferences and the panel has nothing new to load.
        QCoro::Task<void> saving = LocalDemoRepository::setChatPrefs(chatId, change);
        co_await std::move(saving);
    }
};

// The window's properties are required, so show() must pass both of them. They are named
// differently from the panel's own because QML looks in the object itself first: a binding such as
// "repository: repository" would refer to itself.
const QByteArray panelWindow = R"(
    import QtQuick
    import QtQuick.Controls
    import Varnel.Ui
    ApplicationWindow {
        required property var repo
        required property string shownChat
        width: 340
        height: 900
        visible: true
        ChatInfoPanel { anchors.fill: parent; repository: repo; chatId: shownChat }
    })";

// Built like panelWindow. The query is given at creation, so the search runs without any typing.
const QByteArray searchWindow = R"(
    import QtQuick
    import QtQuick.Controls
    import Varnel.Ui
    ApplicationWindow {
        required property var repo
        required property string query
        width: 500
        height: 600
        visible: true
        SearchScreen { anchors.fill: parent; repository: repo; initialQuery: query }
    })";

} // namespace

// The panel and the search page as drawn: switches that wait for the reload, the rows of a
// group by role, and the search page's empty state and highlighted rows.
class TestChatInfoView : public QObject
{
    Q_OBJECT

    LocalChatsFixture _f;

private Q_SLOTS:
    void init() { _f.start(); }
    void cleanup() { _f.stop(); }

    // A click asks the repository; the switch moves only once the reload shows the change.
    void theMuteSwitchWaitsForTheReload()
    {
        // A second repository for Alice over the same workspace. The panel writes through this
        // one, while _f.asAlice reads the same data without passing the gate.
        SlowPrefs slow(*_f.state->local(), _f.alice.id);
        const QString chat = _f.asAlice->openDirectSync(_f.boris.id).id;
        // Declared after the repository, so it is destroyed first and the panel never outlives the
        // object it points to.
        QmlWindow shown;
        QVERIFY(shown.show(panelWindow, {{u"repo"_s, QVariant::fromValue<QObject *>(&slow)}, {u"shownChat"_s, chat}}));
        // The item is tested for null before isVisible(), since the first polls may come before
        // the panel has built it.
        QTRY_VERIFY(shown.item(u"chatInfoMute"_s) && shown.item(u"chatInfoMute"_s)->isVisible());
        QQuickItem *mute = shown.item(u"chatInfoMute"_s);
        QVERIFY(!mute->property("checked").toBool());
        clickItem(shown.window.get(), mute);
        QCoreApplication::processEvents();
        QVERIFY(!mute->property("checked").toBool());
        // Even after pending work has run the switch must stay off. The change is still held at
        // the gate, so a switch that moved by itself on the click would be caught here.
        _f.settle();
        QVERIFY(!mute->property("checked").toBool());
        slow.gate->setValue();
        QTRY_VERIFY(mute->property("checked").toBool());
        // Read through the other repository, which shows that the change reached the store and not
        // only the switch.
        QVERIFY(QCoro::waitFor(_f.asAlice->getChat(chat))->muted);
        // Not a group, a local profile: no member rows, no safety numbers.
        QVERIFY(!shown.item(u"chatInfoMembers"_s)->isVisible());
        QVERIFY(!shown.item(u"chatInfoSafety"_s)->isVisible());
        QCOMPARE(shown.item(u"chatInfoUsername"_s)->property("text").toString(), u"@boris"_s);
    }

    // As a plain member: the member rows, no rename, no add, no remove buttons, the leave row.
    void aGroupSeenByAPlainMember()
    {
        // Alice creates the group and so is its owner. Boris, whose repository the panel gets, is
        // a plain member.
        const QString team = _f.asAlice->createGroupSync(u"Team"_s, {_f.boris.id, _f.vika.id}).id;
        QmlWindow shown;
        QVERIFY(shown.show(panelWindow, {{u"repo"_s, QVariant::fromValue<QObject *>(_f.asBoris.get())}, {u"shownChat"_s, team}}));
        // Member rows arrive with the load. Once Vika's row exists, the checks below can look once
        // instead of polling.
        QTRY_VERIFY(shown.item(u"chatInfoMember_"_s + _f.vika.id));
        QVERIFY(shown.item(u"chatInfoMembers"_s)->isVisible());
        QVERIFY(!shown.item(u"chatInfoRename"_s)->isVisible());
        QVERIFY(!shown.item(u"chatInfoAddMembers"_s)->isVisible());
        QVERIFY(shown.item(u"chatInfoLeave"_s)->isVisible());
        for (const UserProfile &user : {_f.alice, _f.boris, _f.vika}) {
            QQuickItem *row = shown.item(u"chatInfoMember_"_s + user.id);
            // Each row has a button with the same object name, so the search starts at the row and
            // not at the window.
            QVERIFY(!findInVisualTree(row, u"memberRemove"_s)->isVisible());
        }
        QCOMPARE(findInVisualTree(shown.item(u"chatInfoMember_"_s + _f.alice.id), u"memberRole"_s)->property("text"),
                 QVariant(::tr(u"role_owner"_s)));
    }

    void searchPageEmptyAndHighlighted()
    {
        const QString chat = _f.asAlice->openDirectSync(_f.boris.id).id;
        // The text carries markup of its own, to show that the preview escapes it and adds only
        // its own highlight tags.
        _f.send(*_f.asBoris, chat, {u"see <b>THE</b> lake"_s});
        QmlWindow empty;
        // A query of blanks counts as no query: the page invites typing instead of reporting that
        // nothing was found.
        QVERIFY(empty.show(searchWindow, {{u"repo"_s, QVariant::fromValue<QObject *>(_f.asAlice.get())},
                                          {u"query"_s, u"   "_s}}));
        QTRY_VERIFY(empty.item(u"searchEmpty"_s) && empty.item(u"searchEmpty"_s)->isVisible());
        QCOMPARE(findInVisualTree(empty.item(u"searchEmpty"_s), u"emptyStateTitle"_s)->property("text"),
                 QVariant(::tr(u"type_to_search"_s)));

        QmlWindow found;
        QVERIFY(found.show(searchWindow, {{u"repo"_s, QVariant::fromValue<QObject *>(_f.asAlice.get())},
                                          {u"query"_s, u"the"_s}}));
        QTRY_VERIFY(found.item(u"searchRow_0"_s));
        const QString styled = findInVisualTree(found.item(u"searchRow_0"_s), u"searchRowPreview"_s)->property("text").toString();
        // The query "the" matches "THE" regardless of case. The message's own tags come out as
        // &lt;b&gt; and &lt;/b&gt;, and the real tags wrap only the match. The font colour falls
        // between the two checks, so this test does not depend on its value.
        QVERIFY2(styled.startsWith(u"Boris: see &lt;b&gt;<b><font color="_s), qPrintable(styled));
        QVERIFY(styled.endsWith(u"\">THE</font></b>&lt;/b&gt; lake"_s));
        QCOMPARE(findInVisualTree(found.item(u"searchRow_0"_s), u"searchRowTitle"_s)->property("text"), QVariant(u"Boris"_s));
    }
};

VARNEL_TEST(TestChatInfoView)
#include "test_chat_info_view.moc"
