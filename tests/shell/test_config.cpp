// SPDX-License-Identifier: GPL-3.0-or-later
#include "config.h"
#include "core/errors.h"
#include "test_registry.h"

#include <QTest>

// Runs tables of cases through the version comparison and the server address normalisation. Qt
// Test calls each _data slot first and then the slot of the same name once per row. Those slots
// hide the free functions they test, which is why the calls are written with a leading ::.
class TestConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void compareVersions_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("sign");
        QTest::newRow("equal") << "0.6.5" << "0.6.5" << 0;
        QTest::newRow("suffix ignored") << "0.6.5" << "0.6.5-beta.2" << 0;
        QTest::newRow("build metadata ignored") << "0.6.5+42" << "0.6.5" << 0;
        // As text, 10 sorts before 9, so this row fails if pieces are compared as strings.
        QTest::newRow("numeric, not textual") << "0.10.0" << "0.9.9" << 1;
        QTest::newRow("older") << "0.6.4" << "0.6.5" << -1;
        QTest::newRow("missing piece is 0") << "1.2" << "1.2.0" << 0;
        QTest::newRow("bad piece is 0") << "0.6.x" << "0.6.0" << 0;
        QTest::newRow("fourth piece ignored") << "1.2.3.9" << "1.2.3.1" << 0;
        QTest::newRow("empty") << "" << "0.0.0" << 0;
        QTest::newRow("major wins") << "2.0.0" << "1.99.99" << 1;
        // Twenty digits do not fit in 64 bits, and such a piece counts as 0 instead of being
        // clamped to the maximum. The next row holds the largest value that does fit.
        QTest::newRow("overflow reads as 0") << "0.0.99999999999999999999" << "0.0.0" << 0;
        QTest::newRow("largest 64-bit piece") << "0.0.9223372036854775807" << "0.0.0" << 1;
        // The middle piece is a blank followed by 1. A number parser that skips blanks would read
        // 1 and make this version the newer one.
        QTest::newRow("signs are not digits") << "0. 1.0" << "0.0.0" << 0;
        QTest::newRow("non-ASCII digits") << "0.\u0661.0" << "0.0.0" << 0;
    }
    void compareVersions()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, sign);
        const int64_t forward = ::compareVersions(a, b);
        const int64_t backward = ::compareVersions(b, a);
        // Only the sign of the result is fixed, so it is reduced to -1, 0 or 1: a result of 5
        // gives 1 - 0 = 1. Swapping the arguments must flip it.
        QCOMPARE((forward > 0) - (forward < 0), sign);
        QCOMPARE((backward > 0) - (backward < 0), -sign);
    }

    void appVersionIsNewest()
    {
        QCOMPARE(appVersion(), QStringLiteral("0.6.5"));
        // The default address must already be in normal form, so normalising it changes nothing.
        QCOMPARE(::normalizeServerUrl(defaultServerUrl()), defaultServerUrl());
    }

    void normalizeServerUrl_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected"); // the result, or the error's code
        QTest::newRow("scheme added") << "example.org" << "https://example.org";
        QTest::newRow("blanks trimmed") << " \u00A0example.org\t" << "https://example.org";
        QTest::newRow("trailing slashes") << "https://example.org///" << "https://example.org";
        QTest::newRow("port and path kept") << "https://example.org:8443/api/" << "https://example.org:8443/api";
        // By URL syntax the text before the colon could pass for a scheme, so this input must be
        // recognised as host and port.
        QTest::newRow("bare host with port") << "example.org:8443" << "https://example.org:8443";
        // Scheme and host ignore case and are lowered, but the path keeps its capital letter.
        QTest::newRow("host lower-cased") << "HTTPS://Example.ORG/Api" << "https://example.org/Api";
        QTest::newRow("explicit 443 stays") << "https://example.org:443" << "https://example.org:443";
        QTest::newRow("empty port") << "https://example.org:/" << "https://example.org";
        QTest::newRow("ipv6 host") << "https://[::1]:8443/" << "https://[::1]:8443";
        QTest::newRow("international host as ASCII") << "https://bücher.example" << "https://xn--bcher-kva.example";
        QTest::newRow("unreserved escapes decoded") << "https://example.org/%7efoo/" << "https://example.org/~foo";
        QTest::newRow("empty") << "" << "empty";
        QTest::newRow("blanks only") << "  \n" << "empty";
        QTest::newRow("http") << "http://example.org" << "https_required";
        QTest::newRow("other scheme") << "ftp://example.org" << "https_required";
        QTest::newRow("empty query") << "https://example.org/?" << "bad_url";
        QTest::newRow("query") << "https://example.org/?a=1" << "bad_url";
        QTest::newRow("empty fragment") << "https://example.org/#" << "bad_url";
        QTest::newRow("fragment") << "example.org#top" << "bad_url";
        QTest::newRow("user info") << "https://u@example.org" << "bad_url";
        QTest::newRow("empty user info") << "https://@example.org" << "bad_url";
        QTest::newRow("user and password") << "https://u:p@example.org" << "bad_url";
        QTest::newRow("no host") << "https://" << "bad_url";
        QTest::newRow("no host, path") << "https:///api" << "bad_url";
        QTest::newRow("space in host") << "exa mple.org" << "bad_url";
        QTest::newRow("bad port") << "https://example.org:99999" << "bad_url";
    }
    void normalizeServerUrl()
    {
        QFETCH(QString, address);
        QFETCH(QString, expected);
        QString result;
        try {
            result = ::normalizeServerUrl(address);
        } catch (const FormatError &e) {
            // The error code takes the place of the result, so good and bad addresses share one
            // expected column. Any other exception type still fails the test.
            result = e.message();
        }
        QCOMPARE(result, expected);
    }
};

VARNEL_TEST(TestConfig)
#include "test_config.moc"
