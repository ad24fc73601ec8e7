// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_state_fixture.h"
#include "gui_input.h"
#include "people_repository.h"
#include "test_registry.h"

#include "i18n.h"
#include "repo/event_stream.h"
#include "repo/local_workspace.h"
#include "ui/bridge/qml_dialog_host.h"
#include "ui/bridge/ui_services.h"
#include "ui/chat/presence_text.h"
#include "ui/engine_setup.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A window with a page stack and the dialog layer, which opens each people view the way the home
// screen does and keeps what they hand back in `log`.
const char *windowSource = R"(
import QtQuick
import QtQuick.Controls
import Varnel.Ui

ApplicationWindow {
    id: root
    width: 1000
    height: 760
    visible: true
    property var log: []
    function note(entry) { log = log.concat([entry]) }

    PageStack {
        id: stack
        objectName: "testStack"
        anchors.fill: parent
        initialItem: Item {}
    }
    DialogLayer { anchors.fill: parent }

    Component {
        id: newChat
        NewChatDialog { onChatChosen: chatId => root.note("chat:" + chatId) }
    }
    Component {
        id: newMessage
        NewMessagePage { onChatChosen: chatId => root.note("chat:" + chatId + ":" + stack.depth) }
    }
    Component {
        id: profile
        ProfilePage { }
    }
    Component {
        id: contacts
        ContactsPage { }
    }
    function openNewChat(repo) { newChat.createObject(root.contentItem, { repository: repo }).open() }
    function openNewMessage(repo) { stack.pushPage(newMessage, { repository: repo }) }
    // selectChat notes whether the profile's dialog is still open when it is called.
    property var profileDialog: null
    function openProfile(repo, userId) {
        profileDialog = Navigator.show(stack, profile, { repository: repo, userId: userId,
            selectChat: chatId => root.note("select:" + chatId + ":" + root.profileDialog.opened) }, 400)
    }
    function openContacts(repo, embedded) {
        if (embedded)
            stack.pushPage(contacts, { repository: repo, embedded: true, selectChat: chatId => root.note("select:" + chatId) })
        else
            Navigator.show(stack, contacts, { repository: repo, selectChat: chatId => root.note("select:" + chatId) }, 400)
    }
}
)";

} // namespace

// The people dialogs and pages as a user sees them, over a real local workspace (Alice, Bob
// whose display name is robert, Vika) that can pretend to be online.
class TestPeopleViews : public QObject
{
    Q_OBJECT

    AppStateFixture _fixture;
    std::unique_ptr<AppState> _state;
    std::unique_ptr<QmlDialogHost> _host;
    std::unique_ptr<QQmlApplicationEngine> _engine;
    std::unique_ptr<PeopleRepository> _repo;
    QQuickWindow *_window = nullptr;
    UserProfile _alice, _bob, _vika;

    // Through the visual tree: list delegates have no QObject parent to find them by.
    static void collect(QQuickItem *under, const QString &name, QList<QQuickItem *> &into)
    {
        for (QQuickItem *child : under->childItems()) {
            if (child->objectName() == name)
                into << child;
            collect(child, name, into);
        }
    }
    QList<QQuickItem *> allNamed(const QString &name) const
    {
        QList<QQuickItem *> found;
        collect(_window->contentItem(), name, found);
        return found;
    }
    QQuickItem *visibleNamed(const QString &name) const
    {
        for (QQuickItem *item : allNamed(name)) {
            if (item->isVisible())
                return item;
        }
        return nullptr;
    }
    QQuickItem *shown(const QString &name)
    {
        QQuickItem *item = nullptr;
        const bool found = QTest::qWaitFor([&] { return (item = visibleNamed(name)) != nullptr; });
        return found ? item : nullptr;
    }
    bool isShown(const QString &name) const { return visibleNamed(name) != nullptr; }
    bool click(const QString &name)
    {
        QQuickItem *item = shown(name);
        if (!item)
            return false;
        // Popups and pages fade in; click once they stand still.
        QTest::qWait(300);
        clickItem(_window, item);
        return true;
    }
    bool typeInto(const QString &name, const QString &text)
    {
        if (!click(name))
            return false;
        typeText(_window, text);
        return true;
    }
    QStringList log() const { return _window->property("log").toStringList(); }
    void call(const char *function, QVariant a = {}, QVariant b = {})
    {
        QObject *root = _window;
        if (b.isValid())
            QMetaObject::invokeMethod(root, function, Q_ARG(QVariant, a), Q_ARG(QVariant, b));
        else
            QMetaObject::invokeMethod(root, function, Q_ARG(QVariant, a));
    }
    QVariant repoValue() const { return QVariant::fromValue<QObject *>(_repo.get()); }

private Q_SLOTS:
    void init()
    {
        _state = _fixture.start();
        _host = std::make_unique<QmlDialogHost>(nullptr);
        ui_services::install(_state.get(), _host.get());
        QCoro::waitFor(_state->enterLocal());
        LocalWorkspace &ws = *_state->local();
        _alice = ws.createProfile(u"Alice"_s, u"alice"_s);
        _bob = ws.createProfile(u"robert"_s, u"bob"_s);
        _vika = ws.createProfile(u"Vika"_s, u"vika"_s);
        _repo = std::make_unique<PeopleRepository>(ws, _alice.id);
        _engine = std::make_unique<QQmlApplicationEngine>();
        setUpEngine(*_engine);
        _engine->loadData(windowSource);
        QVERIFY(!_engine->rootObjects().isEmpty());
        _window = qobject_cast<QQuickWindow *>(_engine->rootObjects().first());
        QVERIFY(QTest::qWaitForWindowExposed(_window));
    }
    void cleanup()
    {
        _host->dismissAll();
        _engine.reset();
        _window = nullptr;
        _repo.reset();
        _host.reset();
        QCoro::waitFor(_state->wipeLocal());
        ui_services::install(nullptr, nullptr);
        _state.reset();
    }

    // Online the dialog waits for typing with the online hint; only spaces are still a search
    // and then nothing is found.
    void newChatOnlineSpaces()
    {
        _repo->pretendOnline = true;
        call("openNewChat", repoValue());
        QQuickItem *empty = shown(u"newChatEmpty"_s);
        QVERIFY(empty);
        QCOMPARE(empty->property("text").toString(), I18n::instance().t(u"type_to_search"_s));
        QCOMPARE(shown(u"newChatField"_s)->property("placeholderText").toString(),
                 I18n::instance().t(u"search_users_online"_s));
        QVERIFY(_repo->searched.isEmpty());
        QTRY_VERIFY(shown(u"newChatField"_s)->hasActiveFocus());
        typeText(_window, u"  "_s);
        QTRY_COMPARE(_repo->searched, QStringList{u"  "_s});
        QTRY_COMPARE(empty->property("text").toString(), I18n::instance().t(u"nothing_found"_s));
    }

    // Locally every other profile is listed at once; a row gives its direct chat after closing.
    void newChatOpensDirect()
    {
        call("openNewChat", repoValue());
        QVERIFY(shown(u"newChatUser_"_s + _bob.id));
        QVERIFY(!isShown(u"newChatUser_"_s + _alice.id));
        QVERIFY(click(u"newChatUser_"_s + _vika.id));
        QTRY_COMPARE(log().size(), 1);
        QCOMPARE(log(), QStringList{u"chat:"_s + _repo->directChatWith(_vika.id).value_or(QString())});
    }

    // The dialog's group flow through the real picker and prompt: nobody picked and a title is a
    // group of me alone.
    void newChatGroupOfMeAlone()
    {
        call("openNewChat", repoValue());
        QVERIFY(click(u"newChatNewGroup"_s));
        QVERIFY(click(u"pickUsersDone"_s));
        QVERIFY(typeInto(u"promptField"_s, u"Solo"_s));
        QVERIFY(click(u"promptOk"_s));
        QTRY_COMPARE(log().size(), 1);
        QVERIFY(!isShown(u"newChatField"_s));
        QCOMPARE(_repo->groupsCreated.size(), 1);
        QCOMPARE(_repo->groupsCreated.first(), (std::pair<QString, QStringList>(u"Solo"_s, {})));
    }

    // "bob" lists the contact robert (@bob) under "contacts", and not again under "global_search"
    // though the search finds him too; the page goes back before it hands the chat on.
    void newMessageSections()
    {
        _repo->pretendOnline = true;
        call("openNewMessage", repoValue());
        QVERIFY(shown(u"newMessageNewGroup"_s));
        QVERIFY(typeInto(u"newMessageField"_s, u"bob"_s));
        QTRY_COMPARE(_repo->searched, QStringList{u"bob"_s});
        QVERIFY(shown(u"newMessageHeading_contacts"_s));
        QQuickItem *row = shown(u"newMessageUser_"_s + _bob.id);
        QVERIFY(row);
        QCOMPARE(row->findChild<QQuickItem *>(u"userNameText"_s)->property("text").toString(), u"robert"_s);
        QCOMPARE(row->findChild<QQuickItem *>(u"personHandle"_s)->property("text").toString(), u"@bob"_s);
        QCOMPARE(allNamed(u"newMessageUser_"_s + _bob.id).size(), 1);
        QVERIFY(!isShown(u"newMessageHeading_global_search"_s));
        QVERIFY(!isShown(u"newMessageNewGroup"_s));
        QVERIFY(click(u"newMessageUser_"_s + _bob.id));
        QTRY_COMPARE(log().size(), 1);
        QCOMPARE(log().first(), u"chat:"_s + _repo->directChatWith(_bob.id).value_or(QString()) + u":1"_s);
    }

    // Another user's profile online: "e2ee_on" until a presence is cached and announced; then
    // "send_message" closes the dialog before selectChat hears of the chat.
    void profileOnlineThenSendMessage()
    {
        _repo->pretendOnline = true;
        call("openProfile", repoValue(), _vika.id);
        QQuickItem *status = shown(u"profileStatus"_s);
        QVERIFY(status);
        QTRY_COMPARE(status->property("text").toString(), I18n::instance().t(u"e2ee_on"_s));
        QVERIFY(!isShown(u"profileEdit"_s));
        QVERIFY(!isShown(u"profileShared"_s));
        _repo->presences.insert(_vika.id, Presence{.online = true});
        _repo->events()->emitEvent(PresenceChanged{_vika.id});
        QTRY_COMPARE(status->property("text").toString(),
                     presenceText(Presence{.online = true}, QDateTime::currentDateTime()));
        QVERIFY(click(u"profileSendMessage"_s));
        QTRY_COMPARE(log().size(), 1);
        QCOMPARE(log().first(), u"select:"_s + _repo->directChatWith(_vika.id).value_or(QString()) + u":false"_s);
    }

    // My own profile offers no chat with myself; "edit" opens my account page on the same stack.
    void ownProfileEditsTheAccount()
    {
        QCoro::waitFor(_state->selectLocalProfile(_alice.id));
        call("openProfile", repoValue(), _alice.id);
        QVERIFY(shown(u"profileEdit"_s));
        QVERIFY(!isShown(u"profileSendMessage"_s));
        QVERIFY(click(u"profileEdit"_s));
        QQuickItem *name = shown(u"accountDisplayName"_s);
        QVERIFY(name);
        QTRY_COMPARE(name->findChild<QQuickItem *>(u"settingsRowTitle"_s)->property("text").toString(), u"Alice"_s);
        QVERIFY(!isShown(u"homeLaterPage"_s));
        QVERIFY(click(u"appBarBack"_s));
        QTRY_VERIFY(!isShown(u"accountPage"_s));
        QVERIFY(shown(u"profileEdit"_s));
    }

    // The embedded contacts page has no close or back button and stays after a row; the filter finds a
    // user name typed in capitals; nobody matching shows "no_contacts".
    void contactsEmbedded()
    {
        call("openContacts", repoValue(), true);
        QVERIFY(shown(u"contact_"_s + _vika.id));
        QVERIFY(!isShown(u"appBarClose"_s));
        QVERIFY(!isShown(u"appBarBack"_s));
        QVERIFY(typeInto(u"contactsField"_s, u"BOB"_s));
        QTRY_VERIFY(!isShown(u"contact_"_s + _vika.id));
        QVERIFY(shown(u"contact_"_s + _bob.id));
        QVERIFY(click(u"contact_"_s + _bob.id));
        QTRY_COMPARE(log().size(), 1);
        QVERIFY(isShown(u"contactsPage"_s));
        typeText(_window, u"zzz"_s);
        QVERIFY(shown(u"contactsEmpty"_s));
    }

    // In a dialog the contacts page closes before it hands the chat on.
    void contactsDialogCloses()
    {
        call("openContacts", repoValue(), false);
        QVERIFY(shown(u"appBarClose"_s));
        QVERIFY(click(u"contact_"_s + _vika.id));
        QTRY_VERIFY(!isShown(u"contactsPage"_s));
        QCOMPARE(log(), QStringList{u"select:"_s + _repo->directChatWith(_vika.id).value_or(QString())});
    }
};

VARNEL_TEST(TestPeopleViews)
#include "test_people_views.moc"
