// SPDX-License-Identifier: GPL-3.0-or-later
#include "async_test.h"
#include "updates/signed_in_app.h"
#include "test_registry.h"
#include "updates/update_check.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Asks a local test server for an update manifest through a signed-in application state and
// compares what comes back with the expected text. An update, its absence and an error all end up
// as one string, so a single data column can hold any of them. One application, server and clock
// serve all cases. The server's faults, requests and manifest are reset before each row, but
// settings and the held update carry over, so the automatic check sets them itself. Sign-in has to
// come first, as the state is null until then.
QString describe(const std::optional<UpdateInfo> &info)
{
    if (!info)
        return u"none"_s;
    // Empty fields keep their bars: version 1.0 with only an address reads "1.0|address||0||".
    return QStringList{info->version, info->url.toString(), info->notes, QString::number(info->size), info->file,
                       info->sha256}
        .join(u'|');
}

// Holds the state by reference across the wait, so the state has to outlive the task.
QCoro::Task<QString> checkText(AppState &app)
{
    QStringList accepts{u"zip"_s};
    const std::optional<UpdateInfo> found = co_await updates::checkForUpdate(app, std::move(accepts));
    co_return describe(found);
}

bool matches(const QString &actual, const QString &expected)
{
    // "TypeError: *" accepts whatever follows the prefix, for messages whose exact wording is not
    // fixed here.
    return expected.endsWith(u'*') ? actual.startsWith(expected.chopped(1)) : actual == expected;
}

} // namespace

class TestUpdateCheck : public QObject
{
    Q_OBJECT

    SignedInApp _app;
    // Short names bound to members of _app, which therefore has to be declared before them. _state
    // follows the pointer itself, so it is null until signIn fills it.
    TestServer &_server = _app.server;
    OnlineComputer &_computer = _app.computer;
    std::unique_ptr<AppState> &_state = _app.state;

private Q_SLOTS:
    void initTestCase()
    {
        // A skip in initTestCase skips every test of the class, so none of them meets the null
        // state.
        if (SignedInApp::keyringMissing())
            QSKIP("needs the private keyring of scripts/with-keyring");
        _app.signIn();
    }

    // Runs before each data row, not just each test, so the request counts start from zero,
    // without the requests of the sign-in.
    void init()
    {
        _app.reset();
    }

    void check_data()
    {
        QTest::addColumn<QString>("manifest"); // JSON, or "404"
        QTest::addColumn<QString>("outcome");  // "none", the fields joined by "|", or the error ("*" ends a prefix)

        // The port is known only at run time, so the expected addresses are put together here.
        const QString base = u"https://127.0.0.1:"_s + QString::number(_server.port());
        const QString notHttps = u"FormatException: update url is not https"_s;
        QTest::newRow("404") << u"404"_s << u"none"_s;
        // These rows hold for a running version of 0.6.5: equal, older and pre-release versions of
        // it give no update.
        QTest::newRow("same version") << uR"j({"version": "0.6.5", "url": "/v.zip"})j"_s << u"none"_s;
        QTest::newRow("older") << uR"j({"version": "0.6.4", "url": "/v.zip"})j"_s << u"none"_s;
        QTest::newRow("pre-release of the same") << uR"j({"version": "0.6.5-beta.2", "url": "/v.zip"})j"_s << u"none"_s;
        QTest::newRow("no version") << uR"j({"url": "/v.zip"})j"_s << u"none"_s;
        // The version is judged before the other fields, so a size of the wrong type matters only
        // in a newer manifest, as in "size a string" below.
        QTest::newRow("not newer, bad size ignored") << uR"j({"version": "0.6.4", "size": "12"})j"_s << u"none"_s;
        // A fractional size is cut, not rounded: 12.9 becomes 12.
        QTest::newRow("newer patch, every field")
            << uR"j({"version": "0.6.6", "url": "/f/v.zip", "notes": "n", "size": 12.9, "file": "v.zip", "sha256": "ABC"})j"_s
            << u"0.6.6|"_s + base + u"/f/v.zip|n|12|v.zip|ABC"_s;
        QTest::newRow("1.0, defaults") << uR"j({"version": "1.0", "url": "v.zip"})j"_s << u"1.0|"_s + base + u"/v.zip||0||"_s;
        // Parts are compared as numbers: 10 is above 5, although "0.6.10" sorts before "0.6.5" as
        // text.
        QTest::newRow("0.6.10") << uR"j({"version": "0.6.10", "url": "https://cdn.other/x.zip"})j"_s
                                << u"0.6.10|https://cdn.other/x.zip||0||"_s;
        QTest::newRow("url missing") << uR"j({"version": "0.6.6"})j"_s << u"FormatException: update without url"_s;
        QTest::newRow("plain http") << uR"j({"version": "0.6.6", "url": "http://cdn.other/x.zip"})j"_s << notHttps;
        QTest::newRow("file") << uR"j({"version": "0.6.6", "url": "file:///C:/x.exe"})j"_s << notHttps;
        QTest::newRow("javascript") << uR"j({"version": "0.6.6", "url": "javascript:alert(1)"})j"_s << notHttps;
        QTest::newRow("version a number") << uR"j({"version": 7, "url": "/v.zip"})j"_s << u"TypeError: *"_s;
        QTest::newRow("size a string") << uR"j({"version": "0.6.6", "url": "/v.zip", "size": "12"})j"_s
                                       << u"FormatException: update size is not a number"_s;
        // A valid JSON number that no 64-bit integer can hold, so it has to be refused before
        // conversion.
        QTest::newRow("size too large") << uR"j({"version": "0.6.6", "url": "/v.zip", "size": 1e300})j"_s
                                        << u"FormatException: update size out of range"_s;
        QTest::newRow("url a number") << uR"j({"version": "0.6.6", "url": 5})j"_s << u"TypeError: *"_s;
    }

    void check()
    {
        QFETCH(QString, manifest);
        QFETCH(QString, outcome);
        // For "404" nothing is set, since init has already removed the manifest.
        if (manifest != u"404")
            _server.setUpdateManifest(json::parse(manifest.toUtf8()));
        const QString result = outcomeOf(checkText(*_state));
        QVERIFY2(matches(result, outcome), qPrintable(result));
        const QList<RecordedRequest> asked = _server.requestsTo("GET", u"/api/v1/updates/latest"_s);
        // One request exactly: neither a bad manifest nor a 404 leads to a second try.
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].query.queryItemValue(u"platform"_s), u"windows"_s);
        QCOMPARE(asked[0].query.queryItemValue(u"accept"_s), u"zip"_s);
    }

    void automaticCheck_data()
    {
        QTest::addColumn<QString>("manifest"); // JSON, "fail" (500) or "404"
        QTest::addColumn<QString>("skipped");
        QTest::addColumn<QString>("stored");   // the version held afterwards, or "none"
        QTest::addColumn<bool>("timeStored");

        QTest::newRow("found") << uR"j({"version": "0.6.6", "url": "/v.zip"})j"_s << QString() << u"0.6.6"_s << true;
        QTest::newRow("found again, same version") << uR"j({"version": "0.6.7", "url": "/v.zip"})j"_s << QString()
                                                   << u"0.6.7"_s << true;
        QTest::newRow("skipped version") << uR"j({"version": "0.6.6", "url": "/v.zip"})j"_s << u"0.6.6"_s << u"none"_s
                                         << true;
        QTest::newRow("another than the skipped") << uR"j({"version": "0.6.7", "url": "/v.zip"})j"_s << u"0.6.6"_s
                                                  << u"0.6.7"_s << true;
        QTest::newRow("nothing newer") << u"404"_s << QString() << u"none"_s << true;
        QTest::newRow("server failure keeps both") << u"fail"_s << QString() << u"0.6.7"_s << false;
        QTest::newRow("bad manifest keeps both") << uR"j({"version": "0.6.8"})j"_s << QString() << u"0.6.7"_s << false;
    }

    void automaticCheck()
    {
        QFETCH(QString, manifest);
        QFETCH(QString, skipped);
        QFETCH(QString, stored);
        QFETCH(bool, timeStored);

        // 5 is a marker no clock reading here should equal, so an untouched time can be told from
        // a newly stored one.
        const auto setUp = [skipped](Settings &s) {
            s.skippedUpdate = skipped;
            s.updateCheckedAt = 5;
        };
        QCoro::waitFor(_state->updateSettings(setUp));
        // An update is held beforehand, so "none" afterwards shows that it was cleared, and 0.6.7
        // after a failure that it was kept.
        UpdateInfo earlier;
        earlier.version = u"0.6.7"_s;
        _state->setAvailableUpdate(earlier);
        if (manifest == u"fail")
            _server.failRequests("GET", u"/api/v1/updates/latest"_s, ServerFault::Status, 1, 500);
        else if (manifest != u"404")
            _server.setUpdateManifest(json::parse(manifest.toUtf8()));
        // The time stored is the one before the server was asked.
        const int64_t before = _computer.clock.nowMs();
        // The clock jumps a minute as the request arrives, so a time taken after the answer would
        // be before + 60000 and fail the comparison.
        QMetaObject::Connection moveClock =
            connect(&_server, &TestServer::requestReceived, this, [this] { _computer.clock.advance(60'000); });
        // Created after the update above was set, so that change is not counted.
        QSignalSpy changes(_state.get(), &AppState::availableUpdateChanged);

        // The automatic check ends with "done" in every row, also on a server failure or a bad
        // manifest; the failure shows only in what was not stored.
        QCOMPARE(outcomeOf(updates::autoCheckUpdate(*_state, QStringList{u"zip"_s})), u"done"_s);
        // The connection would otherwise last into the next row and move the clock twice for one
        // request.
        disconnect(moveClock);
        QCOMPARE(_state->availableUpdate() ? _state->availableUpdate()->version : u"none"_s, stored);
        QCOMPARE(_state->settings().updateCheckedAt, timeStored ? before : int64_t(5));
        // Every store is announced, an equal value too; a failure stores nothing.
        QCOMPARE(changes.size(), timeStored ? 1 : 0);
    }

    void localModeAsksNothing()
    {
        AppStateFixture local;
        const std::unique_ptr<AppState> state = local.start();
        QCoro::waitFor(state->enterLocal());
        QCOMPARE(outcomeOf(checkText(*state)), u"none"_s);
        QCOMPARE(outcomeOf(updates::autoCheckUpdate(*state, QStringList{u"zip"_s})), u"done"_s);
        QVERIFY(!state->availableUpdate());
        QVERIFY(_server.requests().isEmpty());
    }

    void addressesResolveAgainstTheServerPath_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("resolved");
        QTest::newRow("rooted path") << u"/files/v.zip"_s << u"https://h.example:8443/files/v.zip"_s;
        // The base path /msg has no slash at its end, so msg counts as the last segment and v.zip
        // takes its place.
        QTest::newRow("bare name replaces the last segment") << u"v.zip"_s << u"https://h.example:8443/v.zip"_s;
        QTest::newRow("absolute") << u"https://cdn.other/x.zip"_s << u"https://cdn.other/x.zip"_s;
    }

    void addressesResolveAgainstTheServerPath()
    {
        QFETCH(QString, url);
        QFETCH(QString, resolved);
        const Json manifest{{"version", "0.7.0"}, {"url", url.toStdString()}};
        // Parses the manifest directly, with no server involved, since the test server's address
        // has no path to resolve against.
        const std::optional<UpdateInfo> info = updates::readManifest(manifest, u"https://h.example:8443/msg"_s);
        QVERIFY(info);
        QCOMPARE(info->url.toString(), resolved);
    }
};

VARNEL_TEST(TestUpdateCheck)
#include "test_update_check.moc"
