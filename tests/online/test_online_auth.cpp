// SPDX-License-Identifier: GPL-3.0-or-later
#include "async_test.h"
#include "repo/online/online_auth.h"
#include "server/test_server.h"
#include "test_registry.h"

#include <QTest>

namespace {

// The account key and user name of a sign-in, or the error's text form.
QCoro::Task<QString> signIn(LoginRequest request)
{
    // The coroutine owns its copy of the request, so a test can change its own and use it again. A
    // failed login leaves through the co_await as an exception, which outcomeOf turns into the
    // text the tests compare.
    ApiClientOptions options;
    options.tls = TestServer::clientSslConfiguration();
    const LoginResult result = co_await OnlineAuth::login(std::move(request), std::move(options));
    co_return result.account.userId() + u'/' + result.account.username() + u'/'
        + QString::number(result.account.deviceNumber()) + u'/' + json::reqString(result.user, "username");
}

} // namespace

// Registration and sign-in against the test server.
class TestOnlineAuth : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void registerThenSignIn()
    {
        TestServer server;
        LoginRequest request{server.baseUrl(), QStringLiteral(" carol "), QStringLiteral(" pass word "),
                             QStringLiteral("Desk"), std::nullopt, QStringLiteral(" Carol C "), true};
        const QString registered = outcomeOf(signIn(request));
        // The name arrives trimmed and the first device has number 1. The user id in front is not
        // known beforehand, so only the end is compared.
        QVERIFY2(registered.endsWith(QStringLiteral("/carol/1/carol")), qPrintable(registered));
        const auto registers = server.requestsTo("POST", QStringLiteral("/api/v1/auth/register"));
        QCOMPARE(registers.size(), 1);
        QCOMPARE(registers[0].body, QByteArray(R"({"username":"carol","password":" pass word ","device_name":"Desk","platform":"windows","display_name":"Carol C"})"));
        // No token exists yet when an account is registered, so none may be sent.
        QVERIFY(registers[0].authorization.isEmpty());

        request.registering = false;
        const QString signedIn = outcomeOf(signIn(request));
        // Parts 0 and 2 of the slash-separated outcome are the user id and the device number: the
        // same user comes back, but as device 2.
        QCOMPARE(signedIn.section(u'/', 0, 0), registered.section(u'/', 0, 0));
        QCOMPARE(signedIn.section(u'/', 2, 2), QStringLiteral("2"));
        // value(0) gives an empty request if none was recorded, so the comparison fails instead of
        // reading past the end of the list.
        QCOMPARE(server.requestsTo("POST", QStringLiteral("/api/v1/auth/login")).value(0).body,
                 QByteArray(R"({"username":"carol","password":" pass word ","device_name":"Desk","platform":"windows"})"));
    }

    void errorsPassThrough()
    {
        TestServer server;
        const TestAccount dave = server.createAccount(QStringLiteral("dave"), QStringLiteral("pw"));
        server.setCloudPassword(dave, QStringLiteral("cloud"));
        LoginRequest request{server.baseUrl(), QStringLiteral("dave"), QStringLiteral("pw"), QStringLiteral("Desk"),
                             std::nullopt, {}, false};
        // With a cloud password set, the right account password alone is refused; the error code
        // tells a missing cloud password from a wrong one.
        QCOMPARE(outcomeOf(signIn(request)), QStringLiteral("ApiException(403, cloud_password_required)"));
        request.cloudPassword = QStringLiteral("wrong");
        QCOMPARE(outcomeOf(signIn(request)), QStringLiteral("ApiException(403, bad_cloud_password)"));
        request.cloudPassword = QStringLiteral("cloud");
        QVERIFY(outcomeOf(signIn(request)).endsWith(QStringLiteral("/dave")));
        // The last recorded login is the one that was accepted, after the two refused ones.
        QCOMPARE(json::dump(server.requestsTo("POST", QStringLiteral("/api/v1/auth/login")).last().json["cloud_password"]), QByteArray("\"cloud\""));

        server.failRequests("POST", QStringLiteral("/api/v1/auth/login"), ServerFault::Drop, -1);
        // The prefix is 17 characters long; the detail after the bracket is left open.
        QCOMPARE(outcomeOf(signIn(request)).left(17), QStringLiteral("NetworkException("));
    }
};

VARNEL_TEST(TestOnlineAuth)
#include "test_online_auth.moc"
