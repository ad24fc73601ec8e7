// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_privacy_fixtures.h"
#include "test_registry.h"

#include "core/time.h"
#include "i18n.h"
#include "repo/online/online_repository.h"
#include "ui/format/time_format.h"
#include "ui/settings/devices_page_state.h"
#include "ui/settings/settings_guard.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Reads through the model's role as a view does, so the result has the order of the rows on
// screen. An empty model gives an empty list.
QStringList titlesOf(const DevicesModel &model)
{
    QStringList titles;
    for (int row = 0; row < model.rowCount(); ++row)
        titles << model.data(model.index(row), DevicesModel::TitleRole).toString();
    return titles;
}

// Alice on the laptop she added last, with her first computer ("desktop") signed in too.
struct AliceOnTwoDevices : AliceSignedIn
{
    // A second device of the same account. The inherited alice still describes the desktop, so
    // alice.deviceId is the other device in these tests.
    TestAccount laptop;

    // The laptop is added before signing in, and the sign-in uses it, so the page takes the laptop
    // for this device.
    void start()
    {
        makeServer();
        laptop = server->addDevice(alice, u"Laptop"_s);
        QVERIFY(signIn(laptop));
    }
    // The devices list answered with these records instead.
    void answerDevices(const QByteArray &records)
    {
        // The records are raw JSON text placed as the value of "devices", so the caller writes the
        // brackets of the list too.
        server->answerRequests("GET", u"/api/v1/devices"_s, json::parse("{\"devices\": " + records + "}"), -1);
    }
};

} // namespace

// The devices of the account: this one first, the others revocable, records read defensively.
class TestDevicesPage : public QObject, AliceOnTwoDevices
{
    Q_OBJECT

private Q_SLOTS:
    void init() { start(); }
    void cleanup() { signOut(); }

    // The server lists this device last; the page shows it first.
    void thisDeviceFirst()
    {
        // Changed before the page is created, because the page begins loading its list on
        // construction.
        server->state().devices.at(alice.deviceId).platform = u"android"_s;
        DevicesPageState page(*state);
        QTRY_VERIFY(!page.loading());
        QCOMPARE(titlesOf(*page.thisDevice()), QStringList{u"Laptop (#%1)"_s.arg(laptop.deviceNumber)});
        QCOMPARE(titlesOf(*page.otherDevices()), QStringList{u"desktop (#%1)"_s.arg(alice.deviceNumber)});
        const DeviceTile mine = page.thisDevice()->tiles().first();
        const DeviceTile other = page.otherDevices()->tiles().first();
        QCOMPARE(mine.subtitle(state->clock()), ::tr(u"this_device"_s));
        QVERIFY(!mine.revocable() && !mine.android);
        QVERIFY(other.revocable() && other.android);
        // Checked before the value is dereferenced below; a failed check leaves the function.
        QVERIFY(other.lastSeen);
        QCOMPARE(other.subtitle(state->clock()),
                 ::tr(u"last_seen"_s, {{u"t"_s, formatChatTime(other.lastSeen->toLocalTime(), state->clock())}}));
    }

    // Two expected values are markers that the test replaces: "{unnamed}" stands for the
    // translated text for a missing name, and "seen" for a formatted time. An empty subtitle means
    // that no time is shown.
    void damagedRecords_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("revocable");
        QTest::newRow("whole") << QByteArray(R"({"id":"d9","name":"Laptop","device_number":3,"last_seen_at":"2023-11-14T22:13:20.123456Z"})")
                               << u"Laptop (#3)"_s << u"seen"_s << true;
        // The same moment as in the row above: 01:13:20 on 15 November at +03:00 is 22:13:20 UTC
        // on the 14th. Digits beyond milliseconds are cut, so both rows come to .123.
        QTest::newRow("nanoseconds and an offset")
            << QByteArray(R"({"id":"d9","name":"Laptop","device_number":3,"last_seen_at":"2023-11-15T01:13:20.123456789+03:00"})")
            << u"Laptop (#3)"_s << u"seen"_s << true;
        QTest::newRow("no number") << QByteArray(R"({"id":"d9","name":"Phone"})") << u"Phone"_s << QString() << true;
        // A number of the wrong type is not converted. Text "3" and 2.5 both count as no number,
        // and the title then has no bracketed part.
        QTest::newRow("number as text") << QByteArray(R"({"id":"d9","name":"Phone","device_number":"3"})") << u"Phone"_s
                                        << QString() << true;
        QTest::newRow("number as fraction") << QByteArray(R"({"id":"d9","name":"Phone","device_number":2.5})")
                                            << u"Phone"_s << QString() << true;
        QTest::newRow("no name") << QByteArray(R"({"id":"d9","device_number":3})") << u"{unnamed} (#3)"_s
                                 << QString() << true;
        QTest::newRow("name as number") << QByteArray(R"({"id":"d9","name":5,"device_number":3})")
                                        << u"{unnamed} (#3)"_s << QString() << true;
        QTest::newRow("markup is text") << QByteArray(R"({"id":"d9","name":"<b>x</b>","device_number":3})")
                                        << u"<b>x</b> (#3)"_s << QString() << true;
        QTest::newRow("unreadable time") << QByteArray(R"({"id":"d9","name":"Pad","last_seen_at":"yesterday"})")
                                         << u"Pad"_s << QString() << true;
        QTest::newRow("time as number") << QByteArray(R"({"id":"d9","name":"Pad","last_seen_at":1700000000})")
                                        << u"Pad"_s << QString() << true;
        // A revocation is addressed by id, so a record without a usable one is still listed but
        // offers no revoke action. The next two rows show the same for a number and for null.
        QTest::newRow("no id") << QByteArray(R"({"name":"Pad","device_number":4})") << u"Pad (#4)"_s << QString() << false;
        QTest::newRow("id as number") << QByteArray(R"({"id":7,"name":"Pad"})") << u"Pad"_s << QString() << false;
        QTest::newRow("null fields") << QByteArray(R"({"id":null,"name":null,"device_number":null,"last_seen_at":null})")
                                     << u"{unnamed}"_s << QString() << false;
    }
    void damagedRecords()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(bool, revocable);
        // Records that are no objects are passed over; this device stays first.
        answerDevices("[\"oops\", 17, null, " + record + ", {\"id\": \"" + laptop.deviceId.toUtf8() + "\"}]");
        DevicesPageState page(*state);
        QTRY_VERIFY(!page.loading());
        // The laptop's record carries nothing but its id, which is enough to recognise it as this
        // device but leaves it without a name.
        const QString unnamed = ::tr(u"device_unnamed"_s);
        QCOMPARE(titlesOf(*page.thisDevice()), QStringList{unnamed});
        QCOMPARE(titlesOf(*page.otherDevices()), QStringList{title.replace(u"{unnamed}"_s, unnamed)});
        const DevicesModel &others = *page.otherDevices();
        const QString shown = others.data(others.index(0), DevicesModel::SubtitleRole).toString();
        if (subtitle == u"seen"_s) {
            // Built in UTC and turned into local time below, so the expected text follows the time
            // zone of the machine, as the page's does.
            const QDateTime seen = QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20, 123), Qt::UTC);
            QCOMPARE(shown, ::tr(u"last_seen"_s, {{u"t"_s, formatChatTime(seen.toLocalTime(), state->clock())}}));
        } else {
            QCOMPARE(shown, subtitle);
        }
        QCOMPARE(others.data(others.index(0), DevicesModel::RevocableRole).toBool(), revocable);
        // Damaged records are handled without a notice, even where a field was dropped.
        QVERIFY(host.snacks.isEmpty());
    }

    void failingLoadIsEmpty_data()
    {
        QTest::addColumn<QByteArray>("answer"); // empty: a server error
        QTest::newRow("server error") << QByteArray();
        // This row and the next are readable JSON of the wrong shape: an object where the list
        // belongs, and a list where the outer object belongs.
        QTest::newRow("no list") << QByteArray(R"({"devices": {"id": "x"}})");
        QTest::newRow("not an object") << QByteArray(R"([1, 2])");
    }
    void failingLoadIsEmpty()
    {
        QFETCH(QByteArray, answer);
        if (answer.isEmpty())
            server->failRequests("GET", u"/api/v1/devices"_s, ServerFault::Status, -1, 500);
        else
            server->answerRequests("GET", u"/api/v1/devices"_s, json::parse(answer), -1);
        DevicesPageState page(*state);
        // Loading has to end after a failure as well, or the page would wait for a list that does
        // not come.
        QTRY_VERIFY(!page.loading());
        QCOMPARE(page.thisDevice()->rowCount(), 0);
        QCOMPARE(page.otherDevices()->rowCount(), 0);
        QVERIFY(host.snacks.isEmpty());
    }

    // Revoking asks first, with the name as it came; the list then loads again.
    void revoke()
    {
        // The name holds markup to show that the question passes it on unchanged. It is set before
        // the page loads its list.
        server->state().devices.at(alice.deviceId).name = u"<i>Old</i> box"_s;
        DevicesPageState page(*state);
        QTRY_VERIFY(!page.loading());
        host.confirmAnswers.push_back(false);
        QCoro::waitFor(settings_kit::guard(&page, page.revokeFlow(alice.deviceId)));
        // Each question in this test is recorded by the same host, so the newest is read with
        // last().
        QCOMPARE(host.confirms.last().message, ::tr(u"revoke_device_confirm"_s, {{u"name"_s, u"<i>Old</i> box"_s}}));
        QCOMPARE(host.confirms.last().title, ::tr(u"revoke_device"_s));
        QVERIFY(host.confirms.last().danger);
        QVERIFY(!server->state().devices.at(alice.deviceId).revoked);

        host.confirmAnswers.push_back(true);
        QCoro::waitFor(settings_kit::guard(&page, page.revokeFlow(alice.deviceId)));
        QVERIFY(server->state().devices.at(alice.deviceId).revoked);
        // Checked without polling: the reload is part of the flow, so the list is current when the
        // awaited task ends.
        QCOMPARE(page.otherDevices()->rowCount(), 0);
        QCOMPARE(page.thisDevice()->rowCount(), 1);

        // Already gone: the server's refusal is shown.
        host.confirmAnswers.push_back(true);
        // The row is no longer listed, so the flow is started with the id directly, as happens
        // when a device was revoked elsewhere in the meantime.
        QCoro::waitFor(settings_kit::guard(&page, page.revokeFlow(alice.deviceId)));
        QCOMPARE(host.snacks, QStringList{::tr(u"error_not_found"_s)});
    }

    // The revoked computer's client notices and goes back to the login screen.
    void revokedClientReturnsToLogin()
    {
        // Declared before the state that runs on it, so that state is destroyed first.
        SignedInComputer desktopComputer;
        std::unique_ptr<AppState> onDesktop = desktopComputer.startWith(*server, {alice}, 0);
        // The desktop must be connected before it is revoked, so that the test covers a running
        // client losing its session. The repository is tested first because it is null until the
        // sign-in is done.
        QTRY_VERIFY(onDesktop->repo() && onDesktop->repo()->connection() == ConnectionStatus::online);
        DevicesPageState page(*state);
        QTRY_VERIFY(!page.loading());
        host.confirmAnswers.push_back(true);
        QCoro::waitFor(settings_kit::guard(&page, page.revokeFlow(alice.deviceId)));
        // The desktop learns of the revocation on its own time, so its phase is polled. The laptop
        // that revoked it stays in home.
        QTRY_COMPARE(onDesktop->phase(), AppPhase::onlineLogin);
        QVERIFY(!onDesktop->repo());
        QCOMPARE(state->phase(), AppPhase::home);
    }

    // Another account becoming current reloads the list for it; leaving online mode empties it.
    void followsTheCurrentRepository()
    {
        DevicesPageState page(*state);
        QTRY_VERIFY(!page.loading());
        // Shows that the list was filled; without this the empty lists below would prove nothing.
        QCOMPARE(page.otherDevices()->rowCount(), 1);
        QCoro::waitFor(state->switchMode());
        QVERIFY(!page.hasRepo());
        QCOMPARE(page.thisDevice()->rowCount(), 0);
        QCOMPARE(page.otherDevices()->rowCount(), 0);
    }
};

// The page with a failing list: the "this_device" title alone, no progress circle.
class TestDevicesPageView : public QObject, AliceOnTwoDevices
{
    Q_OBJECT

    SettingsPageWindow _view;

private Q_SLOTS:
    void init() { start(); }
    // The window closes first, so the page is gone before the state it shows is signed out.
    void cleanup()
    {
        _view.close();
        signOut();
    }

    void failingList()
    {
        // The fault is in place before the window opens, because the page asks for the list as
        // soon as it is created.
        server->failRequests("GET", u"/api/v1/devices"_s, ServerFault::Status, -1, 500);
        const QString failure = _view.show("DevicesPage", 800);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // The title is waited for first. The checks for absent items below do not poll, so they
        // need a page that has finished loading.
        QTRY_VERIFY(_view.shown(u"devicesThis"_s));
        QVERIFY(!_view.shown(u"devicesLoading"_s));
        QVERIFY(!_view.shown(u"devicesOther"_s));
        QVERIFY(!_view.shown(u"deviceTile"_s));
    }
};

VARNEL_TEST(TestDevicesPage)
VARNEL_TEST(TestDevicesPageView)
#include "test_devices_page.moc"
