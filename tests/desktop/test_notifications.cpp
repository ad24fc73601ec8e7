// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_state_fixture.h"
#include "async_test.h"
#include "desktop_fakes.h"
#include "fake_notification_server.h"
#include "ui/desktop/freedesktop_toasts.h"
#include "ui/desktop/notification_text.h"
#include "ui/desktop/notifications.h"
#include "private_dbus_session.h"
#include "ui/desktop/sounds.h"
#include "test_registry.h"

#include "core/text.h"
#include "online_test_options.h"
#include "repo/local_repository.h"
#include "repo/local_workspace.h"
#include "repo/online/online_repository.h"
#include "security/keychain_store.h"
#include "server/test_server.h"
#include "state/online_session_options.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Ann is signed in (the current local profile); Bob writes to her from his own view, directly
// and in the group "Team". The notifications talk to our server on a bus of their own.
struct NotifyRig
{
    // Members are destroyed in reverse order, so the notifications go before the shell, the
    // sounder and the state they were given, and the private bus goes last. Keep that order when
    // adding a member.
    PrivateDbusSession bus;
    FakeNotificationServer server;
    AppStateFixture computer;
    std::unique_ptr<AppState> state;
    std::shared_ptr<FakeSoundPlayers> players = std::make_shared<FakeSoundPlayers>();
    // Refers to the log that the players own, so players has to be declared, and so initialised,
    // before it.
    SoundLog &sounds = *players->log;
    std::unique_ptr<Sounds> sounder;
    RecordingShell shell;
    std::unique_ptr<Notifications> notifications;
    UserProfile ann;
    UserProfile bob;
    std::unique_ptr<LocalDemoRepository> bobView;
    Chat direct;
    Chat group;

    explicit NotifyRig(bool serverRunning = true, QStringList capabilities = {u"actions"_s, u"body"_s})
    {
        // Set before the client exists, so whenever the client asks for the capabilities it gets
        // the ones the test chose.
        server.capabilities = capabilities;
        // Without a server the private bus still runs but nobody is started on it, which is how a
        // test makes init fail.
        if (serverRunning && !server.start(bus.connect(u"server"_s)))
            qFatal("the notification server did not start");
        state = computer.start();
        QCoro::waitFor(state->setLocale(u"en"_s));
        QCoro::waitFor(state->enterLocal());
        ann = state->local()->createProfile(u"Ann"_s, u"ann"_s);
        bob = state->local()->createProfile(u"Bob"_s, u"bob"_s);
        const UserProfile cy = state->local()->createProfile(u"Cy"_s, u"cy"_s);
        QCoro::waitFor(state->selectLocalProfile(ann.id));
        // A second repository over the same local data, fixed to Bob's id, so he can write while
        // Ann stays the selected profile.
        bobView = std::make_unique<LocalDemoRepository>(*state->local(), bob.id);
        direct = bobView->openDirectSync(ann.id);
        group = bobView->createGroupSync(u"Team"_s, {ann.id, cy.id});
        sounder = std::make_unique<Sounds>(players, computer.clock);
        notifications = std::make_unique<Notifications>(std::make_unique<FreedesktopToasts>(bus.connect(u"client"_s)),
                                                        *sounder, shell);
        // The failing init logs one debug line. It has to be announced before init runs, and QTest
        // fails the test if the line never comes.
        if (!serverRunning)
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression(u"^notifications: init: .+"_s));
        QCoro::waitFor(notifications->init(*state));
    }

    Message fromBob(const Chat &chat, const QString &text) { return bobView->sendTextSync(chat.id, text); }

    // Handled for Ann's current view, past the tone's throttle.
    void deliver(const Message &message)
    {
        // A repeated sound is held back for 700 ms, so a step of 1000 lets two deliveries in a row
        // both sound.
        computer.clock.advance(1000);
        // Passing the state's own repository marks the message as one for the current account; a
        // message for another account has to be handed over with that account's repository
        // instead.
        QCoro::waitFor(notifications->handleIncoming(state->repo(), message));
    }

    void set(std::function<void(Settings &)> change) { QCoro::waitFor(state->updateSettings(std::move(change))); }
    // Counts only the chime of the notify tone. Incoming and sent sounds in the same log add
    // nothing, and neither would another tone.
    int tones() const { return sounds.played.count(u"vr_notify_chime"_s); }
};

// Ann and Bob signed in on one computer against the test server, Bob's account current.
struct OnlineRig
{
    PrivateDbusSession bus;
    FakeNotificationServer server;
    // Comes before the accounts because their initialisers call it.
    TestServer messenger;
    TestAccount ann = messenger.createAccount(u"ann"_s, u"secret"_s, u"Ann A."_s);
    // Bob's password is left to the default of createAccount, while the login loop below uses
    // "secret" for both accounts, so the two have to agree.
    TestAccount bob = messenger.createAccount(u"bob"_s);
    TestAccount zed = messenger.createAccount(u"zed"_s, u"secret"_s, u"Zed Z."_s);
    AppStateFixture computer;
    std::unique_ptr<AppState> state;
    Sounds sounds{std::make_shared<FakeSoundPlayers>(), computer.clock};
    RecordingShell shell;
    std::unique_ptr<Notifications> notifications;

    OnlineRig()
    {
        if (!server.start(bus.connect(u"server"_s)))
            qFatal("the notification server did not start");
        // A service of its own keeps the run apart inside the test keyring.
        computer.keyring = std::make_shared<KeychainStore>(u"varnel-test-"_s + text::newUuid());
        // Like the keyring above, the options are put in place before start(), since the state is
        // created there.
        computer.online = std::make_shared<const OnlineSessionOptions>(
            OnlineSessionOptions{testApiOptions(), testRepositoryOptions()});
        state = computer.start();
        QCoro::waitFor(state->setLocale(u"en"_s));
        // Ann logs in first. addAccount comes before Bob's login so that his session is added next
        // to hers instead of taking its place. The last login is the current one, which leaves Ann
        // in the background.
        for (const QString &name : {u"ann"_s, u"bob"_s}) {
            if (name == u"bob")
                state->addAccount();
            QCoro::waitFor(state->loginOnline(messenger.baseUrl(), name, u"secret"_s, std::nullopt, QString(), false));
        }
        notifications = std::make_unique<Notifications>(std::make_unique<FreedesktopToasts>(bus.connect(u"client"_s)),
                                                        sounds, shell);
        QCoro::waitFor(notifications->init(*state));
    }

    // Looks the session up by the server's user id. The result is null for an account that never
    // signed in here, such as Zed, and the pointer stays the property of the state.
    OnlineRepository *session(const TestAccount &account) const
    {
        for (OnlineRepository *open : state->sessions()) {
            if (open->account().userId() == account.userId)
                return open;
        }
        return nullptr;
    }
};

} // namespace

// Messages, calls and taps go in at one end, and the checks read what came out at the other:
// toasts on the fake server, sounds in the log, and the chat and window the state and shell were
// asked for. Every test that needs a rig builds its own, so mutes, settings and shown toasts do
// not carry over between tests or data rows.
class TestNotifications : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A bus that could not start has an empty address. Skipping here, in initTestCase, skips
        // all the tests of the class.
        if (PrivateDbusSession().address().isEmpty())
            QSKIP("dbus-daemon is not available");
    }

    void whatAMessageGets_data()
    {
        QTest::addColumn<bool>("chatMuted");
        QTest::addColumn<bool>("globalMute");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("systemNotifications");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("tone");
        QTest::addColumn<bool>("toast");
        QTest::newRow("window unfocused") << false << false << false << true << u"hello"_s << true << true;
        QTest::newRow("muted chat") << true << false << false << true << u"hello"_s << false << false;
        // Ann's user name is "ann", so "@ANN" counts as a mention whatever its case, and a mention
        // gets through the mute of a single chat.
        QTest::newRow("muted chat, mention") << true << false << false << true << u"look, @ANN"_s << true << true;
        // The at sign follows a letter, so this is no mention and the chat's mute holds.
        QTest::newRow("muted chat, name inside a word") << true << false << false << true << u"x@ann"_s << false << false;
        QTest::newRow("global mute") << false << true << false << true << u"hello"_s << false << false;
        // The global mute is the stronger one: the mention that gets past a muted chat does not
        // get past it.
        QTest::newRow("global mute over a mention") << true << true << false << true << u"@ann"_s << false << false;
        // With the window active and the message in the current account, the notifications stay
        // out of it, even though no chat is open.
        QTest::newRow("active, current account") << false << false << true << true << u"hello"_s << false << false;
        // This switch stops the toast only; the tone has its own path and still plays.
        QTest::newRow("system notifications off") << false << false << false << false << u"hello"_s << true << false;
    }
    void whatAMessageGets()
    {
        QFETCH(bool, chatMuted);
        QFETCH(bool, globalMute);
        QFETCH(bool, focused);
        QFETCH(bool, systemNotifications);
        QFETCH(QString, text);
        QFETCH(bool, tone);
        QFETCH(bool, toast);
        NotifyRig rig;
        QVERIFY(rig.notifications->initialised());
        if (chatMuted) {
            const ChatPrefsChange mute{.muted = true};
            // The mute is set from Ann's side, as she is the one who receives the message.
            QCoro::waitFor(rig.state->repo()->setChatPrefs(rig.direct.id, mute));
        }
        rig.set([=](Settings &settings) {
            settings.notificationsMuted = globalMute;
            settings.systemNotifications = systemNotifications;
        });
        rig.state->setWindowFocused(focused);
        rig.deliver(rig.fromBob(rig.direct, text));

        QCOMPARE(rig.tones(), tone ? 1 : 0);
        QCOMPARE(rig.server.shown.size(), toast ? 1 : 0);
        // The checks below read the first toast, which does not exist in the rows that expect
        // none.
        if (!toast)
            return;
        const FakeNotificationServer::Notification &shown = rig.server.shown.first();
        QCOMPARE(shown.appName, u"Varnel"_s);
        QCOMPARE(shown.summary, u"Bob"_s);
        QCOMPARE(shown.body, text);
        // Actions travel as a flat list of key and label pairs. This single pair, "default" with
        // an empty label, stands for a click on the toast itself.
        QCOMPARE(shown.actions, (QStringList{u"default"_s, QString()}));
        // The tone comes from our own player, so the server is asked to keep quiet; otherwise one
        // message could sound twice.
        QCOMPARE(shown.hints.value(u"suppress-sound"_s), QVariant(true));
        // Zero means a new toast in the notification protocol, as opposed to the id of one to
        // replace.
        QCOMPARE(shown.replacesId, 0u);
    }

    void openChatWhileActiveGivesOnlyTheIncomingSound()
    {
        NotifyRig rig;
        rig.state->setActiveChatId(rig.direct.id);
        const Message message = rig.fromBob(rig.direct, u"hi"_s);
        rig.deliver(message);
        // What the home screen plays for a message it shows.
        QCoro::waitFor(rig.sounder->playArrival(message.chatId, rig.state->activeChatId()));
        // The whole log is compared, so a notify tone from the delivery above would fail the test
        // just as a missing incoming sound would.
        QCOMPARE(rig.sounds.played, QStringList{u"vr_incoming_chime"_s});
        QVERIFY(rig.server.shown.isEmpty());
    }

    void anotherAccountsMessageWhileFocused()
    {
        NotifyRig rig;
        QVERIFY(rig.state->isActive());
        // Bob's view is not the current repository: its messages are not on screen.
        LocalDemoRepository annView(*rig.state->local(), rig.ann.id);
        const Message fromAnn = annView.sendTextSync(rig.direct.id, u"ping"_s);
        rig.computer.clock.advance(1000);
        // deliver() would pass the current repository, so its two steps are repeated here with
        // Bob's view. That difference alone brings the tone and the toast although the window is
        // active.
        QCoro::waitFor(rig.notifications->handleIncoming(rig.bobView.get(), fromAnn));
        QCOMPARE(rig.tones(), 1);
        QCOMPARE(rig.server.shown.size(), 1);
        QCOMPARE(rig.server.shown.first().summary, u"Ann"_s);
        QCOMPARE(rig.server.shown.first().body, u"ping"_s);
    }

    void toastTitleAndBody_data()
    {
        QTest::addColumn<bool>("inGroup");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("hideText");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        // The message is sent as "one\ntwo"; its line break becomes a space, so the body stays on
        // one line.
        QTest::newRow("direct") << false << QString() << false << u"Bob"_s << u"one two"_s;
        QTest::newRow("group") << true << QString() << false << u"Team: Bob"_s << u"one two"_s;
        QTest::newRow("unknown sender") << false << u"ghost"_s << false << u"Unknown user"_s << u"one two"_s;
        // Hiding replaces the title as well as the body, so neither the group's name nor the
        // sender's is shown.
        QTest::newRow("hidden text") << true << QString() << true << u"Varnel"_s << u"New message"_s;
    }
    void toastTitleAndBody()
    {
        QFETCH(bool, inGroup);
        QFETCH(QString, sender);
        QFETCH(bool, hideText);
        QFETCH(QString, title);
        QFETCH(QString, body);
        NotifyRig rig;
        rig.set([=](Settings &settings) { settings.hideNotificationText = hideText; });
        rig.state->setWindowFocused(false);
        Message message = rig.fromBob(inGroup ? rig.group : rig.direct, u"one\ntwo"_s);
        // Only the copy given to the notifications gets the unknown sender, an id that no profile
        // has.
        if (!sender.isEmpty())
            message.senderId = sender;
        rig.deliver(message);
        QCOMPARE(rig.server.shown.size(), 1);
        QCOMPARE(rig.server.shown.first().summary, title);
        QCOMPARE(rig.server.shown.first().body, body);
    }

    void bodyEscapedOnlyForMarkupServers_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("body");
        QTest::newRow("plain server") << QStringList{u"actions"_s, u"body"_s} << u"<b>x</b> & <img src=y>"_s;
        // A server that lists "body-markup" reads the body as markup, so the text has to be
        // escaped to appear as typed. On a plain server the same escaping would show up as literal
        // "&lt;".
        QTest::newRow("markup server") << QStringList{u"actions"_s, u"body"_s, u"body-markup"_s}
                                       << u"&lt;b&gt;x&lt;/b&gt; &amp; &lt;img src=y&gt;"_s;
    }
    void bodyEscapedOnlyForMarkupServers()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, body);
        NotifyRig rig(true, capabilities);
        rig.state->setWindowFocused(false);
        rig.deliver(rig.fromBob(rig.direct, u"<b>x</b> & <img src=y>"_s));
        QCOMPARE(rig.server.shown.size(), 1);
        QCOMPARE(rig.server.shown.first().body, body);
    }

    void tapOpensThatToastsChat()
    {
        NotifyRig rig;
        rig.state->setWindowFocused(false);
        // Through the hook, as the repository's events bring them.
        rig.state->local()->emit(IncomingMessage{rig.fromBob(rig.direct, u"first"_s)});
        // The event is handled asynchronously, so the test polls. Waiting before the second event
        // also guarantees that the first entry is the direct chat's toast.
        QTRY_COMPARE(rig.server.shown.size(), 1);
        rig.computer.clock.advance(1000);
        rig.state->local()->emit(IncomingMessage{rig.fromBob(rig.group, u"second"_s)});
        QTRY_COMPARE(rig.server.shown.size(), 2);
        const uint directToast = rig.server.shown[0].id;
        const uint groupToast = rig.server.shown[1].id;
        QVERIFY(directToast != groupToast);

        rig.server.tap(directToast);
        QTRY_COMPARE(rig.state->chatToOpen(), rig.direct.id);
        QCOMPARE(rig.shell.shown, 1);
        // Emptied so that the next check sees only what the second tap sets.
        rig.state->setChatToOpen(QString());
        rig.server.tap(groupToast);
        QTRY_COMPARE(rig.state->chatToOpen(), rig.group.id);
        QCOMPARE(rig.shell.shown, 2);

        // The group's toast was used and closed: a newer message gets a new one, while the
        // direct chat's is replaced in place once it is shown again.
        rig.deliver(rig.fromBob(rig.direct, u"third"_s));
        rig.deliver(rig.fromBob(rig.direct, u"fourth"_s));
        // The server's list grows with replacements too: the two tapped toasts, then "third" and
        // "fourth", make 4. The tap used up the direct chat's toast, so "third" starts anew with 0
        // and "fourth" names the id of "third".
        QCOMPARE(rig.server.shown.size(), 4);
        QCOMPARE(rig.server.shown[2].replacesId, 0u);
        QCOMPARE(rig.server.shown[3].replacesId, rig.server.shown[2].id);
    }

    void clearChatClosesItsToast()
    {
        NotifyRig rig;
        rig.state->setWindowFocused(false);
        rig.deliver(rig.fromBob(rig.direct, u"hi"_s));
        rig.deliver(rig.fromBob(rig.group, u"hi"_s));
        QCoro::waitFor(rig.notifications->clearChat(rig.direct.id));
        // Clearing again must be harmless: the toast is already forgotten, so the server gets one
        // close request, not two.
        QCoro::waitFor(rig.notifications->clearChat(rig.direct.id));
        QCOMPARE(rig.server.closed, QList<uint>{rig.server.shown[0].id});
        // A tap on a closed toast opens nothing.
        rig.server.tap(rig.server.shown[0].id);
        // Gives the test something to wait for. Once the group is open, the earlier tap has had
        // its turn, and a window count of 1 shows it did nothing.
        rig.server.tap(rig.server.shown[1].id);
        QTRY_COMPARE(rig.state->chatToOpen(), rig.group.id);
        QCOMPARE(rig.shell.shown, 1);
    }

    void callToastOnlyShowsTheWindow()
    {
        NotifyRig rig;
        QCoro::waitFor(rig.notifications->showCall(u"Bob"_s, true));
        QCOMPARE(rig.server.shown.size(), 1);
        QCOMPARE(rig.server.shown.first().summary, u"Bob"_s);
        QCOMPARE(rig.server.shown.first().body, u"Incoming video call"_s);
        rig.server.tap(rig.server.lastId());
        // The window is shown once by showCall itself and once more by the tap. There is no chat
        // behind a call's toast, so none is opened.
        QTRY_COMPARE(rig.shell.shown, 2);
        QVERIFY(rig.state->chatToOpen().isEmpty());

        QCoro::waitFor(rig.notifications->showCall(u"Bob"_s, false));
        QCoro::waitFor(rig.notifications->cancelCall());
        QCOMPARE(rig.server.closed, QList<uint>{rig.server.lastId()});
    }

    // Focused and active, yet the message belongs to the account in the background: it gets a
    // toast, and the tap makes that account current and opens the chat.
    void tapSwitchesToTheToastsAccount()
    {
        // The rig signs in with a real keychain store, so it is built only where the environment
        // provides a keyring for it.
        if (qEnvironmentVariableIsEmpty("VARNEL_KEYRING_HOME"))
            QSKIP("needs the private keyring of scripts/with-keyring");
        OnlineRig rig;
        OnlineRepository *annSession = rig.session(rig.ann);
        QVERIFY(annSession && rig.state->repo() == rig.session(rig.bob));
        // Ann's background session has to be connected before Zed writes, so that the message can
        // reach it live.
        QTRY_VERIFY(rig.messenger.openWebSockets(rig.ann.userId) > 0);
        QVERIFY(rig.state->isActive());
        const QString chat = rig.messenger.createDirectChat(rig.zed, rig.ann);
        rig.messenger.postText(rig.zed, chat, u"are you there?"_s);

        QTRY_COMPARE(rig.server.shown.size(), 1);
        const FakeNotificationServer::Notification toast = rig.server.shown.first();
        // The title here also names the receiving account, after the sender and a middle dot.
        QCOMPARE(toast.summary, u"Zed Z. \u00B7 "_s + annSession->me().displayName);
        QCOMPARE(toast.body, u"are you there?"_s);
        rig.server.tap(toast.id);
        QTRY_COMPARE(rig.state->chatToOpen(), chat);
        // Checked without polling: by the time the chat is set the account must already be
        // switched, or the chat would be looked up in Bob's repository.
        QCOMPARE(rig.state->repo(), annSession);
        QCOMPARE(rig.shell.shown, 1);
    }

    void withoutAServerTheToneStillPlays()
    {
        NotifyRig rig(false);
        // A failed init still leaves the message hook in place, which is why the event below leads
        // to a tone.
        QVERIFY(!rig.notifications->initialised());
        rig.state->setWindowFocused(false);
        rig.state->local()->emit(IncomingMessage{rig.fromBob(rig.direct, u"hi"_s)});
        QTRY_COMPARE(rig.tones(), 1);
        QVERIFY(rig.server.shown.isEmpty());
    }
};

VARNEL_TEST(TestNotifications)
#include "test_notifications.moc"
