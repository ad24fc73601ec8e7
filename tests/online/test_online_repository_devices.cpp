// SPDX-License-Identifier: GPL-3.0-or-later
#include "async_test.h"
#include "crypto/e2ee.h"
#include "crypto/signal_identity_store.h"
#include "data/chat_store.h"
#include "data/database.h"
#include "online_repository_fixture.h"
#include "repo/online/remote_devices.h"
#include "server/server_state.h"
#include "test_registry.h"

#include <QTest>

#include <memory>
#include <vector>

namespace {

// Drives the account-level operations of OnlineRepository against a TestServer and checks both
// ends: the requests and state on the server, and the values the repository keeps. A fresh server
// is built for each test row, with alice on two devices, of which just the first runs a
// repository. Table rows name an operation as text, runOperation turns it into a call, and
// outcomeOf reduces the result to "done" or the text of the exception. Tests on settings begin
// with seedSettings, which also empties the request record; tests on identities begin with
// startChatWithBob, which brings up three devices of bob.
const QString kOldPassword = QStringLiteral("old pass");
const QString kOldHint = QStringLiteral("old hint");

// lastSeenPrivacy|cloudPasswordSet|cloudPasswordHint
QString kept(const OnlineRepository &repo)
{
    // An empty hint leaves the last bar in place: "contacts|0|" means no password and no hint.
    return repo.lastSeenPrivacy() + u'|' + (repo.cloudPasswordSet() ? u'1' : u'0') + u'|' + repo.cloudPasswordHint();
}

// The strings are taken by value, so the coroutine frame owns them across each suspension. The
// repository is a reference and must outlive the task.
QCoro::Task<void> runOperation(OnlineRepository &repo, QString operation, QString argument)
{
    // The two cloud password branches differ in the third argument: the "First" one leaves it to
    // the method's default and ignores the row's argument. A name that matches no branch throws,
    // so a misspelt row cannot end as "done".
    if (operation == u"setCloudPassword")
        co_await repo.setCloudPassword(QStringLiteral("new pass"), QStringLiteral("new hint"), argument);
    else if (operation == u"setFirstCloudPassword")
        co_await repo.setCloudPassword(QStringLiteral("new pass"), QStringLiteral("new hint"));
    else if (operation == u"removeCloudPassword")
        co_await repo.removeCloudPassword(argument);
    else if (operation == u"setLastSeenPrivacy")
        co_await repo.setLastSeenPrivacy(argument);
    else if (operation == u"refreshServerSettings")
        co_await repo.refreshServerSettings();
    else if (operation == u"listDevices")
        co_await repo.listDevices();
    else if (operation == u"revokeDevice")
        co_await repo.revokeDevice(argument);
    else
        throw StateError(QStringLiteral("no such operation"));
}

// A missing manifest becomes the text "none", so both results compare as strings. An exception
// from the query passes through the co_await to whoever awaits this task.
QCoro::Task<QString> manifestOf(OnlineRepository &repo, QStringList accept)
{
    const std::optional<Json> manifest = co_await repo.latestUpdate(std::move(accept));
    co_return manifest ? QString::fromStdString(manifest->dump()) : QStringLiteral("none");
}

// Gathers the entries into one JSON array, so an empty list reads "[]". An exception from the
// repository would leave through waitFor and fail the calling test.
QString iceOf(OnlineRepository &repo)
{
    Json list = Json::array();
    for (const Json &entry : QCoro::waitFor(repo.iceServers()))
        list.push_back(entry);
    return QString::fromStdString(list.dump());
}

QString dump(const Json &json)
{
    return QString::fromStdString(json.dump());
}

// Decodes the key from the device's own upload payload into raw bytes, the form in which the tests
// pass it to safetyNumber.
QByteArray identityKeyOf(RepoDevice &device)
{
    const Json payload = device.repo().e2ee().uploadPayload();
    return QByteArray::fromBase64(QByteArray::fromStdString(payload.at("identity_key").get<std::string>()));
}

} // namespace

// The operations only an online account has: its devices, the identities of its contacts'
// devices, the settings the server keeps, the update query, the ICE servers and signing out.
class TestOnlineRepositoryDevices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each row of a data-driven test too, so no request, fault or setting carries over
    // from one row to the next. The laptop is a device on the server alone, with no repository
    // behind it, which makes it a target for listing and revoking.
    void init()
    {
        server = std::make_unique<TestServer>();
        const TestAccount a = server->createAccount(QStringLiteral("alice"));
        laptop = server->addDevice(a, QStringLiteral("laptop"));
        alice = std::make_unique<RepoDevice>(*server, a);
    }
    void cleanup()
    {
        // The devices were built with a reference to the server, so they go first and the server
        // last. QTest uses one object for the whole class, so bobs and chat must be emptied here
        // or the next test would start with old entries.
        alice.reset();
        bobs.clear();
        chat.clear();
        server.reset();
    }

    // What each operation sends, and the kept values once the server accepted. The account
    // starts with a cloud password and last-seen "contacts", which the repository has read;
    // then the server's privacy moves on to "nobody".
    void operationsSendAndKeep_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("after");
        // Last seen stays "contacts" although the server already says "nobody": changing the
        // password does not read the other settings again.
        QTest::newRow("change cloud password")
            << "setCloudPassword" << kOldPassword << QByteArray("PUT") << "/api/v1/me/cloud-password"
            << R"({"current_password":"old pass","new_password":"new pass","hint":"new hint"})"
            << "contacts|1|new hint";
        // Removing the password drops the kept hint with it, hence the empty last field.
        QTest::newRow("remove cloud password")
            << "removeCloudPassword" << kOldPassword << QByteArray("POST") << "/api/v1/me/cloud-password/remove"
            << R"({"current_password":"old pass"})"
            << "contacts|0|";
        QTest::newRow("last seen") << "setLastSeenPrivacy" << "everybody" << QByteArray("PATCH") << "/api/v1/me"
                                   << R"({"last_seen_privacy":"everybody"})"
                                   << "everybody|1|old hint";
        // This row does pick up "nobody", because it reads the settings back from the server.
        QTest::newRow("refresh") << "refreshServerSettings" << "" << QByteArray("GET") << "/api/v1/me" << ""
                                 << "nobody|1|old hint";
        QTest::newRow("list devices") << "listDevices" << "" << QByteArray("GET") << "/api/v1/devices" << ""
                                      << "contacts|1|old hint";
        // QTest builds the rows before init() creates the laptop, so its id is not known yet. The
        // test puts it in place of "{laptop}", both in the argument and in the path.
        QTest::newRow("revoke device") << "revokeDevice" << "{laptop}" << QByteArray("DELETE")
                                       << "/api/v1/devices/{laptop}" << ""
                                       << "contacts|1|old hint";
    }
    void operationsSendAndKeep()
    {
        QFETCH(QString, operation);
        QFETCH(QString, argument);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(QString, after);
        // Must come before the operation: it gives the repository its starting values and clears
        // the record, so the count below covers the operation alone.
        seedSettings();
        argument.replace(QStringLiteral("{laptop}"), laptop.deviceId);
        path.replace(QStringLiteral("{laptop}"), laptop.deviceId);

        QCOMPARE(outcomeOf(runOperation(alice->repo(), operation, argument)), QStringLiteral("done"));
        // Exactly one request also proves that no extra read of the settings follows a change.
        QCOMPARE(server->requests().size(), 1);
        const RecordedRequest &sent = server->requests().first();
        QCOMPARE(sent.method, method);
        QCOMPARE(sent.path, path);
        // The body is compared as text, so the order of the keys and the absence of spaces count
        // as well.
        QCOMPARE(QString::fromUtf8(sent.body), body);
        QCOMPARE(kept(alice->repo()), after);
    }

    void firstCloudPasswordSendsAnEmptyCurrentOne()
    {
        // A new account shows last seen "everybody", no password and no hint; nothing has been
        // read from the server at this point.
        QCOMPARE(kept(alice->repo()), QStringLiteral("everybody|0|"));
        QCOMPARE(outcomeOf(runOperation(alice->repo(), QStringLiteral("setFirstCloudPassword"), {})),
                 QStringLiteral("done"));
        // Without a current password the key is still sent, with an empty string as its value.
        QCOMPARE(dump(server->requestsTo("PUT", QStringLiteral("/api/v1/me/cloud-password")).first().json),
                 QStringLiteral(R"({"current_password":"","new_password":"new pass","hint":"new hint"})"));
        QCOMPARE(kept(alice->repo()), QStringLiteral("everybody|1|new hint"));
        QCOMPARE(server->state().user(alice->account().userId).cloudPassword, std::optional<QString>(QStringLiteral("new pass")));
    }

    // A refusal reaches the caller as the repository's code, and the kept values stay.
    void refusalsKeepTheValues_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QByteArray>("faultMethod");
        QTest::addColumn<QString>("faultPath");
        QTest::addColumn<int>("fault"); // a status; 0 none (the server's own answer), -1 unreachable
        QTest::addColumn<QString>("expected");
        const QString password = QStringLiteral("/api/v1/me/cloud-password");
        const QString remove = QStringLiteral("/api/v1/me/cloud-password/remove");
        const QString me = QStringLiteral("/api/v1/me");
        const QString forbidden = QStringLiteral("RepositoryException(error_forbidden)");
        // With fault 0 the refusal has to come from the server's own rules, so these rows rely on
        // a wrong password or, further down, an unknown device id.
        QTest::newRow("wrong current password") << "setCloudPassword" << "wrong" << QByteArray() << "" << 0 << forbidden;
        QTest::newRow("wrong password to remove")
            << "removeCloudPassword" << "wrong" << QByteArray() << "" << 0 << forbidden;
        // Being unreachable affects the server as a whole, so rows with -1 name no method or path.
        QTest::newRow("set offline") << "setCloudPassword" << kOldPassword << QByteArray() << "" << -1
                                     << "RepositoryException(error_offline)";
        QTest::newRow("remove 500") << "removeCloudPassword" << kOldPassword << QByteArray("POST") << remove << 500
                                    << "RepositoryException(error_server)";
        QTest::newRow("privacy 429") << "setLastSeenPrivacy" << "everybody" << QByteArray("PATCH") << me << 429
                                     << "RepositoryException(error_rate_limited)";
        QTest::newRow("privacy 403") << "setLastSeenPrivacy" << "everybody" << QByteArray("PATCH") << me << 403
                                     << forbidden;
        QTest::newRow("refresh 503") << "refreshServerSettings" << "" << QByteArray("GET") << me << 503
                                     << "RepositoryException(error_server)";
        QTest::newRow("refresh offline") << "refreshServerSettings" << "" << QByteArray() << "" << -1
                                         << "RepositoryException(error_offline)";
        QTest::newRow("set 404") << "setCloudPassword" << kOldPassword << QByteArray("PUT") << password << 404
                                 << "RepositoryException(error_not_found)";
        QTest::newRow("devices offline") << "listDevices" << "" << QByteArray() << "" << -1
                                         << "RepositoryException(error_offline)";
        QTest::newRow("unknown device") << "revokeDevice" << "no-such-device" << QByteArray() << "" << 0
                                        << "RepositoryException(error_not_found)";
        // The fault path ends in a star because the laptop's id is unknown here, and the test
        // fills in the placeholder in the argument but not in the fault path.
        QTest::newRow("revoke 429") << "revokeDevice" << "{laptop}" << QByteArray("DELETE") << "/api/v1/devices/*"
                                    << 429 << "RepositoryException(error_rate_limited)";
    }
    void refusalsKeepTheValues()
    {
        QFETCH(QString, operation);
        QFETCH(QString, argument);
        QFETCH(QByteArray, faultMethod);
        QFETCH(QString, faultPath);
        QFETCH(int, fault);
        QFETCH(QString, expected);
        // The faults are set after this call, since the seeding itself needs a working refresh.
        seedSettings();
        argument.replace(QStringLiteral("{laptop}"), laptop.deviceId);
        if (fault < 0)
            server->setUnreachable(true);
        else if (fault > 0)
            server->failRequests(faultMethod, faultPath, ServerFault::Status, -1, fault);

        QCOMPARE(outcomeOf(runOperation(alice->repo(), operation, argument)), expected);
        // The server holds "nobody" by now, so "contacts" shows that a failed operation neither
        // applied its own value nor took over the server's.
        QCOMPARE(kept(alice->repo()), QStringLiteral("contacts|1|old hint"));
        // Looks at the server's state directly instead of asking by request, which works even in
        // the rows where the server is unreachable or fails.
        const ServerUser &user = server->state().user(alice->account().userId);
        QCOMPARE(user.cloudPassword, std::optional<QString>(kOldPassword));
        QCOMPARE(user.cloudHint, kOldHint);
        QVERIFY(!server->state().devices.at(laptop.deviceId).revoked);
    }

    void revokeDeviceRefusesIdsThatAreNoSegment_data()
    {
        QTest::addColumn<QString>("deviceId");
        // As path segments these two would change the target: an empty id leaves
        // "/api/v1/devices/", and ".." resolves to the parent, "/api/v1/".
        QTest::newRow("empty") << QString();
        QTest::newRow("dot dot") << QStringLiteral("..");
    }
    void revokeDeviceRefusesIdsThatAreNoSegment()
    {
        QFETCH(QString, deviceId);
        // The caller gets the same code as for an unknown device, but the id is turned down before
        // anything is sent.
        QCOMPARE(outcomeOf(alice->repo().revokeDevice(deviceId)), QStringLiteral("RepositoryException(error_not_found)"));
        QVERIFY(server->requests().isEmpty());
    }

    void revokeDeviceSendsTheIdAsOneSegment()
    {
        // The slashes must be escaped, or the id would lead out of the devices path to
        // "/api/v1/me/avatar".
        QCOMPARE(outcomeOf(alice->repo().revokeDevice(QStringLiteral("../me/avatar"))),
                 QStringLiteral("RepositoryException(error_not_found)"));
        QCOMPARE(server->requests().size(), 1);
        // The raw target is compared because a decoded path would show plain slashes whether or
        // not they had been escaped.
        QCOMPARE(server->requests().first().rawTarget, QByteArray("/api/v1/devices/..%2Fme%2Favatar"));
    }

    void devicesAreListedAsTheServerHasThem()
    {
        const QList<Json> devices = QCoro::waitFor(alice->repo().listDevices());
        QCOMPARE(devices.size(), 2);
        // The order matters here: alice's own device comes first, then the laptop added after it.
        QCOMPARE(dump(devices[0].at("id")), dump(json::fromQString(alice->account().deviceId)));
        QCOMPARE(devices[0].at("device_number").get<int>(), alice->account().deviceNumber);
        QCOMPARE(dump(devices[1].at("id")), dump(json::fromQString(laptop.deviceId)));
        QCOMPARE(dump(devices[1].at("name")), QStringLiteral(R"("laptop")"));
        for (const Json &device : devices) {
            QStringList keys;
            for (const auto &entry : device.items())
                keys << QString::fromStdString(entry.key());
            // Comparing the whole list fails on a missing key, an extra one or a changed order.
            QCOMPARE(keys, QStringList({"id", "name", "device_number", "platform", "last_seen_at"}));
        }

        // Revoking marks the device on the server instead of erasing it: the entry is still found
        // in the state, while the list shrinks from two to one.
        QCOMPARE(outcomeOf(alice->repo().revokeDevice(laptop.deviceId)), QStringLiteral("done"));
        QVERIFY(server->state().devices.at(laptop.deviceId).revoked);
        QCOMPARE(QCoro::waitFor(alice->repo().listDevices()).size(), 1);
    }

    // The settings object of GET "/api/v1/me" as the repository reads it; it held
    // "contacts|1|old hint" before.
    void refreshReadsTheSettings_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("after");
        // A missing last seen keeps the value from before, "contacts".
        QTest::newRow("without last seen") << R"({"settings":{"cloud_password":true,"cloud_password_hint":"h2"}})"
                                           << "contacts|1|h2";
        // A missing hint, unlike a missing last seen, empties the kept one.
        QTest::newRow("without hint") << R"({"settings":{"last_seen_privacy":"nobody","cloud_password":true}})"
                                      << "nobody|1|";
        // The number 1 does not count as true, so the flag becomes 0, yet the hint is still taken
        // over.
        QTest::newRow("password flag not exactly true")
            << R"({"settings":{"cloud_password":1,"cloud_password_hint":"x"}})" << "contacts|0|x";
        // An empty settings object counts as an answer: the password flag and hint are reset while
        // last seen stays. In the two rows below there is no settings object at all, and nothing
        // changes.
        QTest::newRow("no password") << R"({"settings":{}})" << "contacts|0|";
        QTest::newRow("no settings") << R"({"user":{"id":"u"}})" << "contacts|1|old hint";
        QTest::newRow("settings not an object") << R"({"settings":"x"})" << "contacts|1|old hint";
    }
    void refreshReadsTheSettings()
    {
        QFETCH(QString, answer);
        QFETCH(QString, after);
        seedSettings();
        // Set after seedSettings, which reads the same path and needs the server's real answer for
        // its own check.
        server->answerRequests("GET", QStringLiteral("/api/v1/me"), Json::parse(answer.toStdString()));
        QCOMPARE(outcomeOf(alice->repo().refreshServerSettings()), QStringLiteral("done"));
        QCOMPARE(kept(alice->repo()), after);
    }

    void latestUpdate_data()
    {
        QTest::addColumn<QStringList>("accept");
        QTest::addColumn<int>("fault"); // 0 none, -1 unreachable, else a status
        QTest::addColumn<bool>("manifest");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("query");
        // Written exactly as dump() prints it, without spaces and with the keys in the order of
        // the manifest set in the test, because the two are compared as text.
        const QString manifest = QStringLiteral(R"({"version":"0.7.0","url":"/dl/v.zip","size":12})");
        QTest::newRow("exe and zip") << QStringList{"exe", "zip"} << 0 << true << manifest
                                     << "platform=windows&accept=exe,zip";
        QTest::newRow("zip") << QStringList{"zip"} << 0 << true << manifest << "platform=windows&accept=zip";
        // An empty list leaves the accept parameter out instead of sending it without a value.
        QTest::newRow("empty accept") << QStringList() << 0 << true << manifest << "platform=windows";
        QTest::newRow("none newer") << QStringList{"zip"} << 0 << false << "none" << "platform=windows&accept=zip";
        // Here the status reaches the caller as an ApiException, whereas the settings and device
        // operations turn theirs into a RepositoryException with a code.
        QTest::newRow("500 unmapped") << QStringList{"zip"} << 500 << true << "ApiException(500, injected)"
                                      << "platform=windows&accept=zip";
        QTest::newRow("403 unmapped") << QStringList{"zip"} << 403 << true << "ApiException(403, injected)"
                                      << "platform=windows&accept=zip";
        // The empty query tells the test to skip the request check, as the server is unreachable.
        QTest::newRow("offline unmapped") << QStringList{"zip"} << -1 << true << "NetworkException" << "";
    }
    void latestUpdate()
    {
        QFETCH(QStringList, accept);
        QFETCH(int, fault);
        QFETCH(bool, manifest);
        QFETCH(QString, expected);
        QFETCH(QString, query);
        server->setUpdateManifest(manifest ? Json::parse(R"({"version":"0.7.0","url":"/dl/v.zip","size":12})")
                                           : Json(nullptr));
        if (fault < 0)
            server->setUnreachable(true);
        else if (fault > 0)
            server->failRequests("GET", QStringLiteral("/api/v1/updates/latest"), ServerFault::Status, -1, fault);

        const QString outcome = outcomeOf(manifestOf(alice->repo(), accept));
        // A prefix is enough, since the offline row gives just the name of the exception and not
        // the text after it.
        QVERIFY2(outcome.startsWith(expected), qPrintable(outcome));
        if (query.isEmpty())
            return;
        const QList<RecordedRequest> sent = server->requestsTo("GET", QStringLiteral("/api/v1/updates/latest"));
        QCOMPARE(sent.size(), 1);
        // Decoding fully makes "exe,zip" match whether the comma was sent plain or escaped.
        QCOMPARE(sent.first().query.toString(QUrl::FullyDecoded), query);
    }

    void iceServersNeverFail_data()
    {
        QTest::addColumn<int>("situation");
        QTest::addColumn<QString>("expected");
        // One entry has its urls as a string and the other as a list; both must come through
        // unchanged.
        const QString servers =
            QStringLiteral(R"([{"urls":"stun:stun.example.org:3478"},)"
                           R"({"urls":["turn:turn.example.org:3478"],"username":"u","credential":"c"}])");
        QTest::newRow("listed") << 0 << servers;
        QTest::newRow("null") << 1 << "[]";
        QTest::newRow("absent") << 2 << "[]";
        QTest::newRow("not a list") << 3 << "[]";
        QTest::newRow("server error") << 4 << "[]";
        QTest::newRow("not JSON") << 5 << "[]";
        QTest::newRow("offline") << 6 << "[]";
    }
    void iceServersNeverFail()
    {
        QFETCH(int, situation);
        QFETCH(QString, expected);
        const QString path = QStringLiteral("/api/v1/calls/ice");
        // The list is set in each situation, so an "[]" below comes from the broken answer and not
        // from a server that has nothing to offer.
        server->setIceServers(Json::parse(R"([{"urls":"stun:stun.example.org:3478"},)"
                                          R"({"urls":["turn:turn.example.org:3478"],"username":"u","credential":"c"}])"));
        switch (situation) {
        case 1:
            server->setIceServers(nullptr);
            break;
        case 2:
            // An object without the "ice_servers" key, as opposed to the null value in case 1.
            server->answerRequests("GET", path, Json::object());
            break;
        case 3:
            // The nested braces build an object with one member, {"ice_servers":"stun:x"}, so the
            // key is there but holds a string.
            server->answerRequests("GET", path, Json{{"ice_servers", "stun:x"}});
            break;
        case 4:
            server->failRequests("GET", path, ServerFault::Status, -1, 500);
            break;
        case 5:
            server->failRequests("GET", path, ServerFault::NonJson, -1);
            break;
        case 6:
            server->setUnreachable(true);
            break;
        default:
            break;
        }
        QCOMPARE(iceOf(alice->repo()), expected);
    }

    void logoutEndsTheSessionOnTheServer()
    {
        QCOMPARE(outcomeOf(alice->repo().logout()), QStringLiteral("done"));
        const QList<RecordedRequest> sent = server->requestsTo("POST", QStringLiteral("/api/v1/auth/logout"));
        QCOMPARE(sent.size(), 1);
        QVERIFY(sent.first().body.isEmpty());
        // The request has no body; the bearer token alone tells the server which session to end.
        QCOMPARE(sent.first().authorization, alice->account().bearer());
        // The same token is tried again, and the 401 shows that the session ended on the server
        // and not just in the repository.
        QCOMPARE(server->invoke(alice->account(), "GET", QStringLiteral("/api/v1/me")).status, 401);
    }

    void logoutIgnoresEveryFailure_data()
    {
        QTest::addColumn<int>("failure");
        QTest::newRow("offline") << 0;
        QTest::newRow("server error") << 1;
        QTest::newRow("refused tokens") << 2;
        QTest::newRow("closed repository") << 3;
    }
    void logoutIgnoresEveryFailure()
    {
        QFETCH(int, failure);
        switch (failure) {
        case 0:
            server->setUnreachable(true);
            break;
        case 1:
            server->failRequests("POST", QStringLiteral("/api/v1/auth/logout"), ServerFault::Status, -1, 500);
            break;
        // Both steps are needed: with expired access tokens alone, the repository could still
        // obtain a new one by refreshing.
        case 2:
            server->expireAccessTokens();
            server->setRefreshMode(RefreshMode::Refuse);
            break;
        default:
            // Disposing first means that logout is called on a repository that is already closed,
            // and it must still finish normally.
            QCoro::waitFor(alice->repo().dispose());
        }
        QCOMPARE(outcomeOf(alice->repo().logout()), QStringLiteral("done"));
    }

    void safetyNumbersOfAPeerWithThreeDevices()
    {
        startChatWithBob();
        // An unknown user gives an empty list, not an error.
        QVERIFY(QCoro::waitFor(alice->repo().safetyNumbers(QStringLiteral("nobody-known"))).isEmpty());

        const QList<OnlineRepository::SafetyNumber> numbers = QCoro::waitFor(alice->repo().safetyNumbers(bobId()));
        QCOMPARE(numbers.size(), 3);
        const QByteArray aliceKey = identityKeyOf(*alice);
        for (int k = 0; k < 3; ++k) {
            QCOMPARE(numbers[k].deviceNumber, bobs[k]->account().deviceNumber);
            QCOMPARE(numbers[k].number.size(), 60);
            // Bob's device works the number out from its own side, with alice's key as the remote
            // one. Equal results show that both people would read the same 60 characters.
            QCOMPARE(numbers[k].number, bobs[k]->repo().e2ee().safetyNumber(bobId(), alice->account().userId, aliceKey));
            QVERIFY(!numbers[k].verified);
        }
        // The number belongs to a device, not to the user, so two devices of bob differ.
        QVERIFY(numbers[0].number != numbers[1].number);
        QVERIFY(!alice->repo().identityChanged(bobId()));
    }

    // Bob's second device comes back with a new identity: the server pushes "device.keys_changed",
    // alice's next message fetches the new key and marks the device as changed; the verified
    // first device keeps its mark through both ways of clearing the change.
    void changedIdentityIsMarkedUntilCleared_data()
    {
        QTest::addColumn<bool>("byVerifying");
        QTest::newRow("acknowledged") << false;
        QTest::newRow("verified") << true;
    }
    void changedIdentityIsMarkedUntilCleared()
    {
        QFETCH(bool, byVerifying);
        startChatWithBob();
        OnlineRepository &repo = alice->repo();
        const int first = bobs[0]->account().deviceNumber;
        const int second = bobs[1]->account().deviceNumber;
        // Clears the events of the chat setup, so the wait below can be met only by an event that
        // arrives from here on.
        alice->events.clear();
        repo.setVerified(bobId(), first, true);
        QTRY_VERIFY(alice->hasEvent(QStringLiteral("ChatsChanged")));
        // Index 1 is bob's second device, as the numbers come in the same order as bobs.
        const QString oldNumber = QCoro::waitFor(repo.safetyNumbers(bobId()))[1].number;

        reinstallBob(1);
        QVERIFY(!repo.identityChanged(bobId())); // nothing fetched yet

        // Sending makes alice fetch bob's devices again, as reinstallBob left her without a stored
        // list. The new key is noticed during that fetch.
        QCoro::waitFor(repo.sendText(chat, QStringLiteral("still there?"), std::nullopt));
        // The first stored message is the "hello" from startChatWithBob, the second is this one: a
        // changed key on an unverified device does not stop sending.
        QTRY_COMPARE(server->storedMessages(chat).size(), size_t(2));
        QVERIFY(repo.identityChanged(bobId()));
        QCOMPARE(repo.e2ee().identityStore().changedDevices(bobId()), std::vector<int32_t>{second});
        QList<OnlineRepository::SafetyNumber> numbers = QCoro::waitFor(repo.safetyNumbers(bobId()));
        QVERIFY(numbers[1].number != oldNumber);
        QCOMPARE(numbers[1].number,
                 bobs[1]->repo().e2ee().safetyNumber(bobId(), alice->account().userId, identityKeyOf(*alice)));
        QCOMPARE(numbers[0].verified, true);
        QCOMPARE(numbers[1].verified, false);

        // Setting the verification above already raised "ChatsChanged", so the events are cleared
        // again before waiting for the next one.
        alice->events.clear();
        if (byVerifying)
            repo.setVerified(bobId(), second, true);
        else
            repo.acknowledgeIdentity(bobId());
        QTRY_VERIFY(alice->hasEvent(QStringLiteral("ChatsChanged")));
        QVERIFY(!repo.identityChanged(bobId()));
        numbers = QCoro::waitFor(repo.safetyNumbers(bobId()));
        QCOMPARE(numbers[0].verified, true);
        // Both ways clear the change, but acknowledging leaves the device unverified.
        QCOMPARE(numbers[1].verified, byVerifying);
        QCOMPARE(numbers[2].verified, false);
    }

    // A verified device that comes back with a new key is refused: nothing is sent for it and
    // its stored key and number stay. Withdrawing the verification lets the next fetch take the
    // new key, marked as changed.
    void changedKeyOfAVerifiedDeviceWaitsForWithdrawal()
    {
        startChatWithBob();
        OnlineRepository &repo = alice->repo();
        const int second = bobs[1]->account().deviceNumber;
        repo.setVerified(bobId(), second, true);
        const QString oldNumber = QCoro::waitFor(repo.safetyNumbers(bobId()))[1].number;
        reinstallBob(1);

        QCoro::waitFor(repo.sendText(chat, QStringLiteral("anyone?"), std::nullopt));
        std::optional<Message> sent;
        // The send reports its failure through the message's status and not by throwing, so the
        // test polls the store. The assignment inside the condition keeps the message for the
        // retry below.
        QTRY_VERIFY((sent = lastMessage()) && sent->status == MessageStatus::failed);
        // Still just the "hello": the refusal of one device holds back the message for the other
        // two as well.
        QCOMPARE(server->storedMessages(chat).size(), size_t(1));
        // The refused key was never stored, so there is no change to report, and the old number
        // and its mark remain.
        QVERIFY(!repo.identityChanged(bobId()));
        QList<OnlineRepository::SafetyNumber> numbers = QCoro::waitFor(repo.safetyNumbers(bobId()));
        QCOMPARE(numbers[1].number, oldNumber);
        QVERIFY(numbers[1].verified);

        repo.setVerified(bobId(), second, false);
        // Retries the failed message under its own id instead of writing a new one, which brings
        // the stored count from 1 to 2.
        QCoro::waitFor(repo.retry(sent->id));
        QTRY_COMPARE(server->storedMessages(chat).size(), size_t(2));
        QCOMPARE(repo.e2ee().identityStore().changedDevices(bobId()), std::vector<int32_t>{second});
        numbers = QCoro::waitFor(repo.safetyNumbers(bobId()));
        QVERIFY(numbers[1].number != oldNumber);
        QVERIFY(!numbers[1].verified);
    }

    void connectedFollowsTheWebsocket()
    {
        QVERIFY(!alice->repo().connected());
        alice->startAndSync();
        QVERIFY(alice->repo().connected());
        // Refusing new connections keeps the repository from reconnecting at once; otherwise the
        // polling below could miss the short time without a connection.
        server->dropWebSockets();
        server->setRefuseWebSockets(true);
        QTRY_VERIFY(!alice->repo().connected());
        server->setRefuseWebSockets(false);
        // Nothing is called on the repository here, so it has to reconnect by itself.
        QTRY_VERIFY(alice->repo().connected());
        QCoro::waitFor(alice->repo().dispose());
        QVERIFY(!alice->repo().connected());
    }

private:
    // Takes the last entry of the page as the newest message. An empty chat gives nullopt, which
    // lets a polling caller try again.
    std::optional<Message> lastMessage() const
    {
        const QList<Message> page =
            alice->repo().store().listMessages(chat, alice->account().userId, std::nullopt, 50);
        return page.isEmpty() ? std::nullopt : std::optional<Message>(page.last());
    }

    // The device of bob comes back with a new database, so a new identity under the same device;
    // waits until alice handled the server's "device.keys_changed".
    void reinstallBob(size_t index)
    {
        // Copied before the reset, because the account is read from the device that is about to be
        // destroyed.
        const TestAccount device = bobs[index]->account();
        // The old device goes before the new one is built, so the two never run side by side under
        // one account.
        bobs[index].reset();
        bobs[index] = std::make_unique<RepoDevice>(*server, device);
        bobs[index]->startAndSync();
        // Alice reacts to the key change by dropping her stored list of bob's devices, so an empty
        // list is the sign that she has handled it.
        QTRY_VERIFY(remote_devices::ofUser(alice->repo().database(), bobId()).isEmpty());
    }

    // The server holds a cloud password and last-seen "contacts", which the repository reads;
    // then the privacy moves on to "nobody" on the server alone. No request is left recorded.
    void seedSettings()
    {
        server->setCloudPassword(alice->account(), kOldPassword, kOldHint);
        // Sent on alice's behalf but past her repository, which learns of the value through the
        // refresh on the next line.
        server->invoke(alice->account(), "PATCH", QStringLiteral("/api/v1/me"), Json{{"last_seen_privacy", "contacts"}});
        QCOMPARE(outcomeOf(alice->repo().refreshServerSettings()), QStringLiteral("done"));
        QCOMPARE(kept(alice->repo()), QStringLiteral("contacts|1|old hint"));
        // From here the two sides differ, "contacts" in the repository and "nobody" on the server,
        // so a test can tell a kept value from one that was read again.
        server->invoke(alice->account(), "PATCH", QStringLiteral("/api/v1/me"), Json{{"last_seen_privacy", "nobody"}});
        server->clearRequests();
    }

    // Needs startChatWithBob to have run, as front() on an empty vector is undefined. Any of the
    // three devices would give the same user id.
    QString bobId() const { return bobs.front()->account().userId; }

    // Bob on three devices, all running; alice writes to him once, so she knows every device.
    void startChatWithBob()
    {
        const TestAccount bob = server->createAccount(QStringLiteral("bob"));
        const TestAccount desktop = server->addDevice(bob, QStringLiteral("desktop"));
        const TestAccount tablet = server->addDevice(bob, QStringLiteral("tablet"));
        // Fixes the order the tests rely on: 0 is the first device, 1 the desktop, 2 the tablet.
        for (const TestAccount &device : {bob, desktop, tablet}) {
            bobs.push_back(std::make_unique<RepoDevice>(*server, device));
            bobs.back()->startAndSync();
        }
        alice->startAndSync();
        chat = server->createDirectChat(alice->account(), bob);
        // The chat is created on the server, so alice has to receive it into her own store before
        // she can write to it.
        QTRY_VERIFY(alice->repo().store().getChat(chat, alice->account().userId).has_value());
        QCoro::waitFor(alice->repo().sendText(chat, QStringLiteral("hello"), std::nullopt));
        // Waits for the message to arrive, so the tests that follow can count stored messages from
        // 1.
        QTRY_COMPARE(server->storedMessages(chat).size(), size_t(1));
    }

    // Declared before the devices that refer to it: members are destroyed in reverse order, so the
    // server outlives them even without cleanup().
    std::unique_ptr<TestServer> server;
    TestAccount laptop;
    std::unique_ptr<RepoDevice> alice;
    std::vector<std::unique_ptr<RepoDevice>> bobs;
    QString chat; // alice's chat with bob
};

VARNEL_TEST(TestOnlineRepositoryDevices)
#include "test_online_repository_devices.moc"
