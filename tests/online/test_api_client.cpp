// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/errors.h"
#include "repo/online/api_client.h"
#include "async_test.h"
#include "deep_json.h"
#include "test_registry.h"

#include <QTest>

using namespace std::chrono_literals;

// What the client decides without a server: limits, addresses, answer bodies.
class TestApiClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The limit is 120 s plus one second for each whole block of 102400 bytes. A part of a block
    // adds nothing, so 102399 bytes stay at 120 s, while 52428800 / 102400 = 512 blocks give 632
    // s.
    void uploadTimeout_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<int>("seconds");
        QTest::newRow("empty") << qint64(0) << 120;
        QTest::newRow("one byte short of a block") << qint64(102399) << 120;
        QTest::newRow("one block") << qint64(102400) << 121;
        QTest::newRow("1 MiB") << qint64(1048576) << 130;
        QTest::newRow("50 MiB") << qint64(52428800) << 632;
    }
    void uploadTimeout()
    {
        QFETCH(qint64, bytes);
        QFETCH(int, seconds);
        // QCOMPARE wants the same type on both sides, hence the conversion from seconds to
        // milliseconds.
        QCOMPARE(ApiTimeouts{}.upload(bytes), std::chrono::milliseconds(std::chrono::seconds(seconds)));
    }

    // Callers can count on getting an object: an object passes through with its keys in the order
    // received, any other value is wrapped under "data", and an empty body becomes {}.
    void decodeAnswer_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("decoded");
        QTest::newRow("object") << QByteArray(R"({"b":1,"a":2})") << QByteArray(R"({"b":1,"a":2})");
        QTest::newRow("list") << QByteArray("[1,2]") << QByteArray(R"({"data":[1,2]})");
        QTest::newRow("empty") << QByteArray() << QByteArray("{}");
        QTest::newRow("text") << QByteArray(R"("x")") << QByteArray(R"({"data":"x"})");
    }
    void decodeAnswer()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, decoded);
        // Comparing the dumped bytes checks the key order as well as the values.
        QCOMPARE(json::dump(ApiClient::decodeAnswer(body)), decoded);
    }

    void notJsonIsAFormatError_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("html") << QByteArray("<html>");
        // The explicit length (2 + 1 + 6 = 9) keeps the bytes behind the NUL. Without it the array
        // would end at the NUL and hold a valid {}.
        QTest::newRow("bytes after a NUL") << QByteArray("{}\0<html>", 9);
        deep_json::addHostileRows(QStringLiteral("answer"), R"("id":"u1","data":[])",
                                  [](const QString &name, const QByteArray &text) {
                                      QTest::newRow(qPrintable(name)) << text;
                                  });
    }
    void notJsonIsAFormatError()
    {
        QFETCH(QByteArray, body);
        QVERIFY_THROWS_EXCEPTION(FormatError, ApiClient::decodeAnswer(body));
    }

    // The server's code and details are used only if the body is an object whose "error" is an
    // object with members of the right type. Otherwise the code is built from the status, as in
    // http_502, and the details are null. A well-formed error object that merely lacks a code gets
    // "error".
    void errorFromAnswer_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QByteArray>("details");
        QTest::newRow("code and details")
            << 409 << QByteArray(R"({"error":{"code":"stale_devices","details":{"extra_devices":["d1"]}}})")
            << "stale_devices" << QByteArray(R"({"extra_devices":["d1"]})");
        QTest::newRow("details, no code")
            << 400 << QByteArray(R"({"error":{"details":{"field":"name"}}})") << "error" << QByteArray(R"({"field":"name"})");
        QTest::newRow("empty error object") << 403 << QByteArray(R"({"error":{}})") << "error" << QByteArray("null");
        QTest::newRow("not JSON") << 502 << QByteArray("<html>Bad gateway</html>") << "http_502" << QByteArray("null");
        QTest::newRow("empty body") << 500 << QByteArray() << "http_500" << QByteArray("null");
        QTest::newRow("not an object") << 400 << QByteArray("[1]") << "http_400" << QByteArray("null");
        QTest::newRow("no error key") << 404 << QByteArray(R"({"message":"x"})") << "http_404" << QByteArray("null");
        QTest::newRow("error is text") << 400 << QByteArray(R"({"error":"bad"})") << "http_400" << QByteArray("null");
        QTest::newRow("code not text") << 400 << QByteArray(R"({"error":{"code":7}})") << "http_400" << QByteArray("null");
        // One member of the wrong type discards the whole error object: the code "x" is valid
        // here, yet the result falls back to http_400.
        QTest::newRow("details not object")
            << 400 << QByteArray(R"({"error":{"code":"x","details":[1]}})") << "http_400" << QByteArray("null");
        // The length of 24 covers 22 bytes of valid JSON, the NUL and the "y", so the parser has
        // to notice what follows the NUL.
        QTest::newRow("bytes after a NUL")
            << 400 << QByteArray("{\"error\":{\"code\":\"x\"}}\0y", 24) << "http_400" << QByteArray("null");
        deep_json::addHostileRows(QStringLiteral("error answer"), R"("error":{"code":"x","details":{}})",
                                  [](const QString &name, const QByteArray &text) {
                                      QTest::newRow(qPrintable(name)) << 400 << text << "http_400" << QByteArray("null");
                                  });
        // The outer shape is a correct error answer; the depth of the value inside details is what
        // makes it fall back.
        QTest::newRow("deep details")
            << 400 << R"({"error":{"code":"x","details":{"d":)" + deep_json::nested(deep_json::hostileDepth, true) + "}}}"
            << "http_400" << QByteArray("null");
    }
    void errorFromAnswer()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, code);
        QFETCH(QByteArray, details);
        // The exception is returned and not thrown, so even an unreadable body still yields an
        // error carrying the status.
        const ApiException error = ApiClient::errorFromAnswer(status, body);
        QCOMPARE(error.status(), status);
        QCOMPARE(error.code(), code);
        QCOMPARE(json::dump(error.details()), details);
        QCOMPARE(error.text(), QStringLiteral("ApiException(%1, %2)").arg(status).arg(code));
    }

    // Values are encoded so that they cannot end or split the query: in "a+b&c=d#e f" the plus
    // becomes %2B, since a bare one may be read as a space, and the space itself becomes %20.
    void uri_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<ApiClient::Query>("query");
        QTest::addColumn<QByteArray>("address");
        QTest::newRow("plain") << "/api/v1/me" << ApiClient::Query{} << QByteArray("https://example.org/api/v1/me");
        QTest::newRow("plus, ampersand and hash encoded")
            << "/api/v1/users/search" << ApiClient::Query{{"q", "a+b&c=d#e f"}}
            << QByteArray("https://example.org/api/v1/users/search?q=a%2Bb%26c%3Dd%23e%20f");
        QTest::newRow("names encoded, order kept")
            << "/api/v1/files" << ApiClient::Query{{"name", "x.txt"}, {"chat id", "1"}}
            << QByteArray("https://example.org/api/v1/files?name=x.txt&chat%20id=1");
        QTest::newRow("unicode value") << "/x" << ApiClient::Query{{"q", "ä"}} << QByteArray("https://example.org/x?q=%C3%A4");
    }
    void uri()
    {
        QFETCH(QString, path);
        QFETCH(ApiClient::Query, query);
        QFETCH(QByteArray, address);
        // The base ends in a slash and each path begins with one; the expected addresses have a
        // single slash there.
        ApiClient client(QStringLiteral("https://example.org/"));
        // toEncoded() gives the form that is sent, whereas a display form could hide a missing
        // escape.
        QCOMPARE(client.uri(path, query).toEncoded(), address);
    }

    void noSessionSendsNothing()
    {
        // No tokens: refused before anything is sent, so an unroutable address never matters.
        ApiClient client(QStringLiteral("https://192.0.2.1"));
        QCOMPARE(outcomeOf(client.get(QStringLiteral("/api/v1/me"))), QStringLiteral("ApiException(401, no_session)"));
        // The target cannot be created either, so getting the 401 shows that the session is
        // checked before the file is opened.
        QCOMPARE(outcomeOf(client.downloadToFile(QStringLiteral("/api/v1/files/x"), QStringLiteral("/nonexistent/x"))),
                 QStringLiteral("ApiException(401, no_session)"));
    }
};

VARNEL_TEST(TestApiClient)
#include "test_api_client.moc"
