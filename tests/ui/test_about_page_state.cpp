// SPDX-License-Identifier: GPL-3.0-or-later
#include "async_test.h"
#include "i18n.h"
#include "updates/signed_in_app.h"
#include "test_registry.h"
#include "ui/settings/about_page_state.h"
#include "updates/updater_fixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The update dialog as the page sees it: records what it was asked to show and stays open
// until the test closes it.
struct DialogProbe
{
    // Versions in the order their dialogs opened. Comparing the whole list also catches a dialog
    // that opened twice or should not have opened.
    QStringList shown;
    Gate close = makeGate();

    // The returned function keeps a pointer to this probe, so the probe must outlive the page. The
    // tests declare the probe before the page, which destroys them in the right order.
    AboutPageState::ShowDialog operation()
    {
        return [this](UpdateInfo info) {
            shown << info.version;
            return waitFor(close);
        };
    }

    // Static, with the gate taken by value, so the suspended coroutine owns its share of the gate
    // and needs neither the probe nor the lambda that called it.
    static QCoro::Task<void> waitFor(Gate gate)
    {
        co_await gate->ready();
    }
};

} // namespace

// Checks the update check of the about page against a test server: what the footer says, whether
// the dialog opens, and which version and check time the app state keeps. All tests share one
// signed-in app, and init() puts the update fields back to known values before each data row.
class TestAboutPageState : public QObject
{
    Q_OBJECT

    SignedInApp _app;
    // These three are references into _app and so must be declared after it. _state refers to the
    // owning pointer rather than to the state itself, so it follows the pointer if the fixture
    // replaces the state.
    TestServer &_server = _app.server;
    OnlineComputer &_computer = _app.computer;
    std::unique_ptr<AppState> &_state = _app.state;
    UpdaterFixture _updates;

    std::unique_ptr<AboutPageState> page(DialogProbe &dialog)
    {
        return std::make_unique<AboutPageState>(*_state, std::make_shared<Updater>(_updates.environment()),
                                                dialog.operation());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Asked before signing in. A skip in initTestCase() skips every test of the class.
        if (SignedInApp::keyringMissing())
            QSKIP("needs the private keyring of scripts/with-keyring");
        _app.signIn();
    }

    void init()
    {
        _app.reset();
        const auto reset = [](Settings &s) {
            // The 5 is a marker: a failed check must leave it untouched, and a successful one must
            // replace it with the clock's time.
            s.updateCheckedAt = 5;
            s.skippedUpdate = u"0.6.6"_s;
        };
        QCoro::waitFor(_state->updateSettings(reset));
        _state->setAvailableUpdate(std::nullopt);
    }

    void results_data()
    {
        QTest::addColumn<QString>("manifest"); // JSON, "404" or "fail"
        QTest::addColumn<QString>("footer");   // "@key": its translation
        QTest::addColumn<QString>("stored");   // the version held afterwards, or "none"
        QTest::addColumn<QStringList>("dialogs");
        QTest::addColumn<bool>("timeStored");

        QTest::newRow("latest") << u"404"_s << u"@update_latest"_s << u"none"_s << QStringList() << true;
        QTest::newRow("failed") << u"fail"_s << u"@update_check_failed"_s << u"none"_s << QStringList() << false;
        // The request itself succeeds here, but the size is a string instead of a number. The
        // outcome has to equal that of a failed request, with the old check time kept.
        QTest::newRow("bad manifest") << uR"j({"version": "0.6.7", "size": "12", "url": "/v.zip"})j"_s
                                      << u"@update_check_failed"_s << u"none"_s << QStringList() << false;
        // 0.6.6 is the version init() marks as skipped. A check by hand still opens the dialog for
        // it, and the footer stays empty.
        QTest::newRow("skipped version still shows by hand")
            << uR"j({"version": "0.6.6", "url": "/v.zip"})j"_s << QString() << u"0.6.6"_s << QStringList{u"0.6.6"_s}
            << true;
    }

    void results()
    {
        QFETCH(QString, manifest);
        QFETCH(QString, footer);
        QFETCH(QString, stored);
        QFETCH(QStringList, dialogs);
        QFETCH(bool, timeStored);
        // The "404" row sets nothing up and relies on the server having no manifest at this point.
        if (manifest == u"fail")
            _server.failRequests("GET", u"/api/v1/updates/latest"_s, ServerFault::Status, 1, 500);
        else if (manifest != u"404")
            _server.setUpdateManifest(json::parse(manifest.toUtf8()));
        // The time stored is the one after the answer came (the session's own requests move the
        // clock on too, so only "later than the question" is certain).
        const int64_t asked = _computer.clock.nowMs();
        // Each request moves the clock on by 60,000 ms, so a time taken after the answer is
        // greater than asked, while one taken before the request could equal it. The connection is
        // removed below because the server outlives this row, and leftover connections would add
        // up.
        QMetaObject::Connection moveClock =
            connect(&_server, &TestServer::requestReceived, this, [this] { _computer.clock.advance(60'000); });

        DialogProbe dialog;
        const std::unique_ptr<AboutPageState> about = page(dialog);
        QVERIFY(about->online());
        QVERIFY(about->canCheck());
        QVERIFY(about->footer().isEmpty());
        about->check();
        // No event loop has run since check(), so the page must become busy within the call
        // itself.
        QVERIFY(about->busy());
        QVERIFY(!about->canCheck());
        if (!dialogs.isEmpty()) {
            // The page stays busy while the dialog is open.
            QTRY_COMPARE(dialog.shown, dialogs);
            // Lets pending events run, so a page that dropped its busy state too early would be
            // caught by the next line.
            spinEventLoop();
            QVERIFY(about->busy());
            dialog.close->setValue();
        }
        QTRY_VERIFY(!about->busy());
        disconnect(moveClock);
        // "@update_latest" is compared as the translation of "update_latest"; a text without the
        // @, such as the empty one, is compared as it stands.
        QCOMPARE(about->footer(), footer.startsWith(u'@') ? ::tr(footer.mid(1)) : footer);
        QCOMPARE(dialog.shown, dialogs);
        QCOMPARE(_state->availableUpdate() ? _state->availableUpdate()->version : u"none"_s, stored);
        if (timeStored)
            QVERIFY(_state->settings().updateCheckedAt > asked);
        else
            QCOMPARE(_state->settings().updateCheckedAt, int64_t(5));
    }

    void closedMidCheckStillStores()
    {
        _server.setUpdateManifest(json::parse(R"j({"version": "0.6.7", "url": "/v.zip"})j"));
        _server.failRequests("GET", u"/api/v1/updates/latest"_s, ServerFault::Hold);
        DialogProbe dialog;
        auto about = page(dialog);
        about->check();
        // The page may go only once the request has reached the server; otherwise this would test
        // a check that was never sent.
        QTRY_VERIFY(!_server.requestsTo("GET", u"/api/v1/updates/latest"_s).isEmpty());
        about.reset();
        // Created after the page is gone and before the answer is released, so the one change
        // counted can only come from the answer that arrives without a page.
        QSignalSpy changes(_state.get(), &AppState::availableUpdateChanged);
        _server.releaseHeld();
        QTRY_COMPARE(changes.size(), 1);
        QCOMPARE(_state->availableUpdate()->version, u"0.6.7"_s);
        // No handler moves the clock in this test, so the stored time can be compared exactly.
        QCOMPARE(_state->settings().updateCheckedAt, _computer.clock.nowMs());
        QVERIFY(dialog.shown.isEmpty());
    }

    void localModeCannotCheck()
    {
        AppStateFixture local;
        const std::unique_ptr<AppState> state = local.start();
        QCoro::waitFor(state->enterLocal());
        DialogProbe dialog;
        AboutPageState about(*state, std::make_shared<Updater>(_updates.environment()), dialog.operation());
        QVERIFY(!about.online());
        QVERIFY(!about.canCheck());
        QCOMPARE(about.footer(), ::tr(u"update_online_only"_s));
        // Called although canCheck() is false: the call must do nothing instead of relying on a
        // disabled button.
        about.check();
        QVERIFY(!about.busy());
        // A fixed count, so an entry added to the changelog needs a new number here.
        QCOMPARE(about.changelog().size(), 13);
        QCOMPARE(about.licenses().first().toMap().value(u"license"_s).toString(), u"GPL-3.0-or-later"_s);
    }
};

VARNEL_TEST(TestAboutPageState)
#include "test_about_page_state.moc"
