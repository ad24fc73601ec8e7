// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_state_fixture.h"
#include "recording_ui_host.h"
#include "test_privacy_fixtures.h"
#include "test_registry.h"

#include "i18n.h"
#include "repo/local_workspace.h"
#include "security/app_lock.h"
#include "ui/settings/privacy_page_state.h"
#include "ui/settings/settings_guard.h"

#include <QTest>

using namespace Qt::StringLiterals;

using Answers = QList<std::optional<QString>>;

namespace {

// A local profile open, as the page sees it after start-up.
struct LocalProfileOpen
{
    AppStateFixture fixture;
    std::unique_ptr<AppState> state;
    RecordingUiHost host;

    // The order matters: the English texts are loaded after start-up, and the profile is created
    // through state->local(), which is used only once local mode has been entered.
    void open()
    {
        state = fixture.start();
        host.installFor(*state);
        QCoro::waitFor(I18n::instance().load(u"en"_s));
        QCoro::waitFor(state->enterLocal());
        const UserProfile me = state->local()->createProfile(u"Alice"_s, u"alice"_s);
        QCoro::waitFor(state->selectLocalProfile(me.id));
    }
    // wipeLocal works through the state, so it must finish before the state is reset.
    void close()
    {
        RecordingUiHost::uninstall();
        QCoro::waitFor(state->wipeLocal());
        state.reset();
    }
    void answer(const Answers &answers)
    {
        for (const std::optional<QString> &a : answers)
            host.promptAnswers.push_back(a);
    }
    void givePin(const QString &pin) { QCoro::waitFor(state->setPin(pin)); }
    // Asks the lock itself, so that the page's and the state's idea of the PIN can be compared
    // with it.
    bool lockHasPin() { return QCoro::waitFor(state->appLock().isEnabled()); }
};

} // namespace

// The PIN switch, the auto-lock delay and "lock now" over the real key vault and lock.
class TestPrivacyPage : public QObject, LocalProfileOpen
{
    Q_OBJECT

    void run(PrivacyPageState &page, QCoro::Task<void> flow) { QCoro::waitFor(settings_kit::guard(&page, std::move(flow))); }

private Q_SLOTS:
    void init() { open(); }
    void cleanup() { close(); }

    // A PIN is 4 to 12 digits, taken as typed. The rows with a bad first entry carry one answer
    // because the flow ends there, before the repeat is asked for.
    void setPin_data()
    {
        QTest::addColumn<Answers>("answers");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("cancelled") << Answers{std::nullopt} << QString() << false;
        QTest::newRow("a letter") << Answers{u"12a4"_s} << u"pin_rules"_s << false;
        QTest::newRow("three digits") << Answers{u"123"_s} << u"pin_rules"_s << false;
        QTest::newRow("thirteen digits") << Answers{u"1234567890123"_s} << u"pin_rules"_s << false;
        QTest::newRow("spaces around") << Answers{u" 1234"_s} << u"pin_rules"_s << false;
        QTest::newRow("another repeat") << Answers{u"1234"_s, u"1235"_s} << u"pin_mismatch"_s << false;
        // Cancelling the first prompt is silent, but a cancelled repeat is reported as a mismatch.
        QTest::newRow("cancelled repeat") << Answers{u"1234"_s, std::nullopt} << u"pin_mismatch"_s << false;
        QTest::newRow("repeated") << Answers{u"1234"_s, u"1234"_s} << QString() << true;
        QTest::newRow("twelve digits") << Answers{u"012345678901"_s, u"012345678901"_s} << QString() << true;
    }
    void setPin()
    {
        QFETCH(Answers, answers);
        QFETCH(QString, notice);
        QFETCH(bool, enabled);
        PrivacyPageState page(*state);
        answer(answers);
        run(page, page.togglePinFlow(true));
        QCOMPARE(host.snacks, notice.isEmpty() ? QStringList() : QStringList{::tr(notice)});
        QCOMPARE(page.pinEnabled(), enabled);
        QCOMPARE(state->pinEnabled(), enabled);
        QCOMPARE(lockHasPin(), enabled);
        const PromptRequest first = host.prompts.first();
        QCOMPARE(first.title, ::tr(u"set_pin"_s));
        QCOMPARE(first.hint, ::tr(u"pin_rules"_s));
        // The prompt's own limit is not relied on: the scripted host can still return thirteen
        // digits, and that row shows the flow checking the length itself.
        QCOMPARE(first.maxLength, 12);
        QVERIFY(first.obscure);
        if (enabled)
            QVERIFY(QCoro::waitFor(state->appLock().verify(*answers.first())));
    }

    void removePin_data()
    {
        QTest::addColumn<std::optional<QString>>("entered");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("kept");
        QTest::newRow("cancelled") << std::optional<QString>() << QString() << true;
        QTest::newRow("wrong") << std::optional<QString>(u"4321"_s) << u"pin_wrong"_s << true;
        QTest::newRow("right") << std::optional<QString>(u"1234"_s) << QString() << false;
    }
    void removePin()
    {
        QFETCH(std::optional<QString>, entered);
        QFETCH(QString, notice);
        QFETCH(bool, kept);
        givePin(u"1234"_s);
        PrivacyPageState page(*state);
        QVERIFY(page.pinEnabled());
        // One prompt for the current PIN is all it takes to switch it off; cancelling or a wrong
        // PIN leaves it on.
        host.promptAnswers.push_back(entered);
        run(page, page.togglePinFlow(false));
        QCOMPARE(host.prompts.first().title, ::tr(u"enter_pin"_s));
        QVERIFY(host.prompts.first().obscure);
        QCOMPARE(host.snacks, notice.isEmpty() ? QStringList() : QStringList{::tr(notice)});
        QCOMPARE(page.pinEnabled(), kept);
        QCOMPARE(lockHasPin(), kept);
    }

    // The delay chosen on the page is the one the lock keeps to; "lock now" locks at once.
    void autoLockEngagesAfterTheChosenDelay()
    {
        PrivacyPageState page(*state);
        answer({u"2580"_s, u"2580"_s});
        run(page, page.togglePinFlow(true));
        QVERIFY(page.pinEnabled());
        QCOMPARE(page.autoLockText(), ::tr(u"minutes_n"_s, {{u"n"_s, 5}}));

        // Index 3 of the choices 0, 1, 5, 15 and 60 minutes, so 15 is stored.
        host.chooseAnswers.push_back(3);
        run(page, page.chooseAutoLockFlow());
        QCOMPARE(host.chooses.last().first, ::tr(u"auto_lock"_s));
        QCOMPARE(host.chooses.last().second,
                 (QStringList{::tr(u"immediately"_s), ::tr(u"minutes_n"_s, {{u"n"_s, 1}}), ::tr(u"minutes_n"_s, {{u"n"_s, 5}}),
                              ::tr(u"minutes_n"_s, {{u"n"_s, 15}}), ::tr(u"minutes_n"_s, {{u"n"_s, 60}})}));
        // The mark is from the moment the chooser opened, when 5 minutes (index 2) was still the
        // delay.
        QCOMPARE(host.chooseMarks.last(), 2);
        QCOMPARE(Settings::load(fixture.dir.path()).autoLockMinutes, 15);

        state->didChangeAppLifecycleState(AppLifecycle::paused);
        // 14 * 60,000 + 59,000 = 899,000 ms, one second short of the 15 minutes (900,000 ms), so
        // resuming does not lock. The next pause lasts exactly 900,000 ms and does: reaching the
        // delay is enough.
        fixture.clock.advance(14 * 60'000 + 59'000);
        state->didChangeAppLifecycleState(AppLifecycle::resumed);
        QVERIFY(!state->locked());
        state->didChangeAppLifecycleState(AppLifecycle::paused);
        fixture.clock.advance(15 * 60'000);
        state->didChangeAppLifecycleState(AppLifecycle::resumed);
        QVERIFY(state->locked());

        // Unlocked again first, otherwise the lock left from the pause would satisfy the check
        // after lockNow.
        QVERIFY(QCoro::waitFor(state->unlock(u"2580"_s)));
        page.lockNow();
        QVERIFY(state->locked());
    }

    // A dismissed chooser keeps the delay; a stored delay that is none of the choices reads as
    // minutes with nothing marked.
    void autoLockChooserKeepsOddValues()
    {
        // 7 is not among the choices of 0, 1, 5, 15 and 60, so no index fits and the chooser gets
        // a mark of -1.
        QCoro::waitFor(state->updateSettings([](Settings &s) { s.autoLockMinutes = 7; }));
        PrivacyPageState page(*state);
        QCOMPARE(page.autoLockText(), ::tr(u"minutes_n"_s, {{u"n"_s, 7}}));
        run(page, page.chooseAutoLockFlow());
        QCOMPARE(host.chooseMarks.last(), -1);
        QCOMPARE(state->settings().autoLockMinutes, 7);
    }

    // Local mode has nobody to send receipts or typing to: the options do not change.
    void privacyOptionsNeedAnOnlineAccount()
    {
        PrivacyPageState page(*state);
        QVERIFY(page.hasRepo() && !page.isOnline());
        QVERIFY(page.storageEncrypted());
        // The rows are disabled in the view, but the setters themselves must also refuse in local
        // mode, whoever calls them.
        page.setReadReceipts(false);
        page.setTypingIndicator(false);
        QVERIFY(state->settings().sendReadReceipts);
        QVERIFY(state->settings().sendTyping);
    }

    // Without a repository (it is being replaced) the page shows nothing and still locks.
    void withoutRepository()
    {
        givePin(u"1234"_s);
        PrivacyPageState page(*state);
        // The page is made while there is a repository and lives on after it is gone, so it must
        // notice the change and not go on answering for the old one.
        QCoro::waitFor(state->switchMode());
        QVERIFY(!state->repo());
        QVERIFY(!page.hasRepo());
        QVERIFY(!page.storageEncrypted());
        page.lockNow();
        QVERIFY(state->locked());
    }
};

// The page as a user sees it: the switch moves only when a flow completes.
class TestPrivacyPageView : public QObject, LocalProfileOpen
{
    Q_OBJECT

    SettingsPageWindow _view;

    QQuickItem *item(const QString &name) const { return _view.item(name); }
    bool shown(const QString &name) const { return _view.shown(name); }
    // A failure here returns from this helper only: the test is marked as failed but goes on with
    // its next line.
    void click(const QString &name) { QVERIFY2(_view.click(name), qPrintable(name)); }

private Q_SLOTS:
    void init()
    {
        // The state and its profile must exist before the page loads; cleanup goes the other way,
        // so that the page is gone before its state is destroyed.
        open();
        const QString failure = _view.show("PrivacyPage", 1200);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    void cleanup()
    {
        _view.close();
        close();
    }

    void pinSwitchFollowsTheFlow()
    {
        QQuickItem *pinSwitch = item(u"privacyRow_pin_lock"_s);
        QVERIFY(pinSwitch);
        QVERIFY(!shown(u"privacyRow_auto_lock"_s));
        click(u"privacyRow_pin_lock"_s);
        // Nothing is queued, so this first prompt is cancelled. The click only starts the flow,
        // hence the wait for the prompt, and the events processed next let it finish before the
        // switch is checked.
        QTRY_COMPARE(host.prompts.size(), 1);
        QCoreApplication::processEvents();
        QVERIFY(!pinSwitch->property("checked").toBool());
        // The drawn indicator is checked apart from the row, since it could move on the click
        // while the row's value stays.
        QVERIFY(!findInVisualTree(pinSwitch, u"settingsSwitchIndicator"_s)->property("checked").toBool());
        QVERIFY(!shown(u"privacyRow_lock_now"_s));

        answer({u"1234"_s, u"1234"_s});
        click(u"privacyRow_pin_lock"_s);
        QTRY_VERIFY(pinSwitch->property("checked").toBool());
        QVERIFY(shown(u"privacyRow_auto_lock"_s));
        QVERIFY(shown(u"privacyRow_lock_now"_s));

        // With a PIN set the same click starts the removal, which asks for the current PIN once.
        answer({u"1234"_s});
        click(u"privacyRow_pin_lock"_s);
        QTRY_VERIFY(!pinSwitch->property("checked").toBool());
        QTRY_VERIFY(!shown(u"privacyRow_auto_lock"_s));
        QVERIFY(!shown(u"privacyRow_lock_now"_s));
    }

    void localModeDisablesThePrivacyOptions()
    {
        // The account section is hidden altogether, while the two options stay on the page,
        // disabled, with the footer giving the reason.
        QVERIFY(!shown(u"privacyAccountSecurity"_s));
        QVERIFY(!item(u"privacyRow_read_receipts"_s)->isEnabled());
        QVERIFY(!item(u"privacyRow_typing_indicator"_s)->isEnabled());
        QCOMPARE(item(u"privacyOptions"_s)->property("footer").toString(), ::tr(u"privacy_online_only"_s));
    }
};

VARNEL_TEST(TestPrivacyPage)
VARNEL_TEST(TestPrivacyPageView)
#include "test_privacy_page.moc"
