// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_state_fixture.h"
#include "async_test.h"
#include "local_chats_fixture.h"
#include "recording_ui_host.h"
#include "server/test_server.h"
#include "test_registry.h"
#include "test_settings_signed_in.h"

#include "i18n.h"
#include "repo/event_stream.h"
#include "repo/online/online_repository.h"
#include "ui/settings/settings_accounts_model.h"
#include "ui/settings/settings_hub_state.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Holds every choice until the gate opens, then picks the second option.
struct HeldChoiceHost : RecordingUiHost
{
    Gate gate = makeGate();
    QCoro::Task<std::optional<int>> chooseMarked(QString, QStringList, int) override
    {
        const Gate held = gate;
        co_await held->ready();
        co_return 1;
    }
};

QStringList accountKeys(const SettingsAccountsModel &model)
{
    QStringList keys;
    for (const SettingsAccountsModel::Entry &entry : model.entries())
        keys << entry.key;
    return keys;
}

} // namespace

// The hub of a local profile and without a repository: what it shows, the text size and the
// language, and that it follows the repository that becomes current under it.
class TestSettingsHubLocal : public QObject, LocalChatsFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        start();
        QCoro::waitFor(state->selectLocalProfile(alice.id));
        // The data folder outlives each case: start from the defaults.
        QCoro::waitFor(state->updateSettings([](Settings &s) { s.textScale = 1.0; }));
        QCoro::waitFor(state->setLocale(u"ru"_s));
    }
    void cleanup() { stop(); }

    void aLocalProfile()
    {
        SettingsHubState hub(*state);
        QVERIFY(hub.hasRepo());
        QVERIFY(!hub.isOnline());
        QCOMPARE(hub.statusKey(), u"mode_local"_s);
        QCOMPARE(hub.usernameLine(), QString());
        QCOMPARE(hub.me().value(u"displayName"_s).toString(), u"Alice"_s);
        QCOMPARE(hub.accounts()->rowCount(), 0);
        QCOMPARE(hub.version(), u"0.6.5"_s);

        // The profile switch closes the hub before the list shows.
        QString phaseAtClose;
        connect(&hub, &SettingsHubState::closeRequested, this,
                [&] { phaseAtClose = QString::number(int(state->phase())); });
        hub.switchProfile();
        QCOMPARE(phaseAtClose, QString::number(int(AppPhase::home)));
        QCOMPARE(state->phase(), AppPhase::localProfiles);
    }

    // A notification tap or a profile change puts another repository under the open hub: it
    // shows that one's me and hears that one's events.
    void followsTheCurrentRepository()
    {
        SettingsHubState hub(*state);
        QCoro::waitFor(state->selectLocalProfile(boris.id));
        QCOMPARE(hub.me().value(u"displayName"_s).toString(), u"Boris"_s);
        QSignalSpy changed(&hub, &SettingsHubState::changed);
        state->repo()->events()->emitEvent(ConnectionChanged{ConnectionStatus::online});
        QTRY_COMPARE(changed.size(), 1);
        state->repo()->events()->emitEvent(ChatsChanged{});
        QTRY_COMPARE(changed.size(), 2);
        // Other events are not the hub's.
        state->repo()->events()->emitEvent(MessagesChanged{u"c"_s});
        spinEventLoop();
        QCOMPARE(changed.size(), 2);
    }

    // Snapped to a tenth, kept within 0.8..1.6; 100 % is exactly 1.0 and turns the default on.
    void textScaleSnaps_data()
    {
        QTest::addColumn<double>("moved");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<bool>("defaultScale");
        QTest::newRow("0.8 + 3 x 0.1") << 0.8 + 3 * 0.1 << 1.1 << u"110%"_s << false;
        QTest::newRow("a drag near 100 %") << 0.99999999 << 1.0 << u"100%"_s << true;
        QTest::newRow("0.8") << 0.8 << 0.8 << u"80%"_s << false;
        QTest::newRow("1.6") << 1.6 << 1.6 << u"160%"_s << false;
        QTest::newRow("0.7 + 0.1 + 0.1") << 0.7 + 0.1 + 0.1 << 0.9 << u"90%"_s << false;
        QTest::newRow("below the range") << 0.5 << 0.8 << u"80%"_s << false;
        QTest::newRow("above the range") << 2.4 << 1.6 << u"160%"_s << false;
        QTest::newRow("between steps") << 1.34 << 1.3 << u"130%"_s << false;
    }
    void textScaleSnaps()
    {
        QFETCH(double, moved);
        QFETCH(double, stored);
        QFETCH(QString, percent);
        QFETCH(bool, defaultScale);
        SettingsHubState hub(*state);
        hub.setDefaultScale(false);
        hub.setTextScale(moved);
        QCOMPARE(state->settings().textScale, stored);
        QVERIFY(state->settings().textScale == stored);
        QCOMPARE(hub.percentText(), percent);
        QCOMPARE(hub.defaultScale(), defaultScale);
        QCOMPARE(Settings::load(fixture.dir.path()).textScale, stored);
    }

    void defaultScaleSwitch()
    {
        SettingsHubState hub(*state);
        QVERIFY(hub.defaultScale());
        QSignalSpy changed(&hub, &SettingsHubState::changed);
        hub.setDefaultScale(false);
        QCOMPARE(state->settings().textScale, 1.1);
        QVERIFY(!hub.defaultScale());
        QCOMPARE(hub.percentText(), u"110%"_s);
        QVERIFY(!changed.isEmpty());
        hub.setDefaultScale(true);
        QVERIFY(state->settings().textScale == 1.0);
        QVERIFY(hub.defaultScale());
    }

    // The dialog offers Russian then English with the current marked; a pick loads the tables
    // and stores the code, a dismissal changes nothing.
    void language_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<std::optional<int>>("answer");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("marked");
        QTest::addColumn<QString>("label");
        QTest::newRow("to English") << u"ru"_s << std::optional<int>(1) << u"en"_s << 0 << u"English"_s;
        QTest::newRow("to Russian") << u"en"_s << std::optional<int>(0) << u"ru"_s << 1 << u"Русский"_s;
        QTest::newRow("dismissed") << u"ru"_s << std::optional<int>() << u"ru"_s << 0 << u"Русский"_s;
    }
    void language()
    {
        QFETCH(QString, before);
        QFETCH(std::optional<int>, answer);
        QFETCH(QString, after);
        QFETCH(int, marked);
        QFETCH(QString, label);
        QCoro::waitFor(state->setLocale(before));
        SettingsHubState hub(*state);
        const QString title = ::tr(u"language"_s);
        host.chooseAnswers.push_back(answer);
        QCoro::waitFor(hub.chooseLanguageFlow());
        QCOMPARE(host.chooses.size(), 1);
        QCOMPARE(host.chooses.first().first, title);
        QCOMPARE(host.chooses.first().second, (QStringList{u"Русский"_s, u"English"_s}));
        QCOMPARE(host.chooseMarks, QList<int>{marked});
        QCOMPARE(state->settings().locale, after);
        QCOMPARE(I18n::instance().language(), after);
        QCOMPARE(hub.languageLabel(), label);
        QVERIFY(host.snacks.isEmpty());
        QCoro::waitFor(state->setLocale(u"ru"_s));
    }

    // The language dialog is still open when the hub goes: its answer changes nothing.
    void hubClosedDuringTheLanguageDialog()
    {
        HeldChoiceHost held;
        ui_services::install(state.get(), &held);
        auto hub = std::make_unique<SettingsHubState>(*state);
        auto task = hub->chooseLanguageFlow();
        QVERIFY(!task.isReady());
        hub.reset();
        held.gate->setValue();
        QTRY_VERIFY(task.isReady());
        QCOMPARE(state->settings().locale, u"ru"_s);
        QVERIFY(held.snacks.isEmpty());
        host.installFor(*state);
    }
};

// Without a current repository the hub is empty.
class TestSettingsHubEmpty : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void noRepository()
    {
        AppStateFixture fixture;
        auto state = fixture.start();
        SettingsHubState hub(*state);
        QVERIFY(!hub.hasRepo());
        QVERIFY(!hub.isOnline());
        QCOMPARE(hub.statusKey(), QString());
        QVERIFY(hub.me().isEmpty());
        QCOMPARE(hub.accounts()->rowCount(), 0);
    }

    void standByProfile()
    {
        UserProfile stored;
        stored.id = u"u1"_s;
        stored.displayName = u"Stored"_s;
        stored.username = u"stored"_s;
        QCOMPARE(accountRowProfile(stored, u"u1"_s, u"name"_s).displayName, u"Stored"_s);
        const UserProfile standBy = accountRowProfile(std::nullopt, u"u2"_s, u"boris"_s);
        QCOMPARE(standBy.id, u"u2"_s);
        QCOMPARE(standBy.username, u"boris"_s);
        QCOMPARE(standBy.displayName, u"boris"_s);
        QVERIFY(standBy.bio.isEmpty());
        QVERIFY(standBy.emojiStatus.isEmpty());
        QVERIFY(!standBy.avatarPath.has_value());
    }
};

// The hub of online accounts against the test server: the account rows, adding one up to the
// limit, and switching.
class TestSettingsHubOnline : public QObject
{
    Q_OBJECT

    // A server and a computer of their own for each case.
    std::unique_ptr<TestServer> _server;
    std::unique_ptr<SignedInComputer> _computer;
    std::unique_ptr<AppState> _state;
    RecordingUiHost _host;
    QList<TestAccount> _devices;

    void signIn(int count, int active)
    {
        _server = std::make_unique<TestServer>();
        _computer = std::make_unique<SignedInComputer>();
        _devices.clear();
        for (int i = 0; i < count; ++i)
            _devices << _server->createAccount(u"user%1"_s.arg(i, 2, 10, QLatin1Char('0')));
        _state = _computer->startWith(*_server, _devices, active);
        _host.installFor(*_state);
        QCOMPARE(_state->phase(), AppPhase::home);
        QTRY_COMPARE_WITH_TIMEOUT(int(_state->sessions().size()), count, 30000);
    }

private Q_SLOTS:
    void cleanup()
    {
        RecordingUiHost::uninstall();
        _state.reset();
        _computer.reset();
        _server.reset();
    }

    // The rows follow the open sessions, oldest first, the current one marked and not tappable;
    // "add_account" is refused only at fifteen.
    void accountsAndTheLimit_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("refused");
        QTest::newRow("one") << 1 << false;
        QTest::newRow("fourteen") << 14 << false;
        QTest::newRow("fifteen") << 15 << true;
    }
    void accountsAndTheLimit()
    {
        QFETCH(int, count);
        QFETCH(bool, refused);
        signIn(count, 0);
        SettingsHubState hub(*_state);
        QVERIFY(hub.isOnline());
        QCOMPARE(hub.usernameLine(), u"@user00"_s);
        QVERIFY(hub.statusKey() == u"status_online_lower"_s || hub.statusKey() == u"status_connecting"_s);
        QTRY_COMPARE(hub.statusKey(), u"status_online_lower"_s);
        QStringList expected;
        for (OnlineRepository *session : _state->sessions())
            expected << session->account().key();
        QCOMPARE(accountKeys(*hub.accounts()), expected);
        const SettingsAccountsModel::Entry first = hub.accounts()->entries().first();
        QVERIFY(first.current);
        for (qsizetype i = 1; i < hub.accounts()->entries().size(); ++i)
            QVERIFY(!hub.accounts()->entries().at(i).current);
        QCOMPARE(hub.accounts()->data(hub.accounts()->index(0), SettingsAccountsModel::UsernameLineRole).toString(),
                 u"@user00"_s);

        QSignalSpy closed(&hub, &SettingsHubState::closeRequested);
        hub.addAccount();
        if (refused) {
            QCOMPARE(closed.size(), 0);
            QCOMPARE(_host.snacks, QStringList{::tr(u"error_account_limit"_s, {{u"n"_s, 15}})});
            QCOMPARE(_state->phase(), AppPhase::home);
        } else {
            QCOMPARE(closed.size(), 1);
            QVERIFY(_host.snacks.isEmpty());
            QCOMPARE(_state->phase(), AppPhase::onlineLogin);
        }
    }

    // The current row does nothing; another closes the hub while the old account is still
    // current, then switches.
    void switchingAccounts()
    {
        signIn(2, 0);
        SettingsHubState hub(*_state);
        const QString current = _state->sessions().at(0)->account().key();
        const QString other = _state->sessions().at(1)->account().key();
        QSignalSpy closed(&hub, &SettingsHubState::closeRequested);
        hub.switchAccount(current);
        spinEventLoop();
        QCOMPARE(closed.size(), 0);

        QString currentAtClose;
        connect(&hub, &SettingsHubState::closeRequested, this, [&] {
            currentAtClose = qobject_cast<OnlineRepository *>(_state->repo())->account().key();
        });
        hub.switchAccount(other);
        QCOMPARE(closed.size(), 1);
        QCOMPARE(currentAtClose, current);
        QTRY_COMPARE(qobject_cast<OnlineRepository *>(_state->repo())->account().key(), other);
        // The open hub now shows the new account.
        QTRY_COMPARE(hub.usernameLine(), u"@user01"_s);
        QVERIFY(hub.accounts()->entries().at(1).current);
        QVERIFY(_host.snacks.isEmpty());
    }
};

VARNEL_TEST(TestSettingsHubLocal)
VARNEL_TEST(TestSettingsHubEmpty)
VARNEL_TEST(TestSettingsHubOnline)
#include "test_settings_hub.moc"
