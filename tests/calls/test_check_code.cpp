// SPDX-License-Identifier: GPL-3.0-or-later
#include "calls/check_code.h"
#include "calls/check_code_table.h"
#include "core/crypto.h"
#include "test_registry.h"

#include <QSet>
#include <QTest>

namespace {

// "00:01:02:…:1F" and "FF:FE:FD:…:E0".
QString counted(int first, int step)
{
    QByteArray bytes;
    // Byte i is first + step * i, so counting down from 0xFF ends at 0xFF - 31 = 0xE0.
    for (int i = 0; i < 32; ++i)
        bytes.append(char(first + step * i));
    return QString::fromLatin1(bytes.toHex(':').toUpper());
}

// Builds a small session description whose only fingerprint stands at session level, before the
// media section.
QString description(const QString &fingerprint)
{
    return QStringLiteral("v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\na=group:BUNDLE 0\r\n"
                          "a=fingerprint:sha-256 %1\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\n")
        .arg(fingerprint);
}

} // namespace

// Tests the short emoji code that both ends of a call compare. The code comes from the two
// certificate fingerprints found in the local and remote descriptions, so the cases cover the
// emoji table, the step from fingerprints to indices to emoji, the reading of fingerprints from a
// description, and the fingerprint of a PEM certificate.
class TestCheckCode : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tableHoldsSixtyFourSingleEmoji()
    {
        QSet<char32_t> seen;
        for (const char32_t codePoint : checkCodeEmoji) {
            QVERIFY2(!seen.contains(codePoint), qPrintable(QString::number(codePoint, 16)));
            seen.insert(codePoint);
            // No joiners, variation selectors, skin tones or regional indicators (flags).
            QVERIFY(codePoint != 0x200D && codePoint != 0xFE0F);
            QVERIFY(codePoint < 0x1F3FB || codePoint > 0x1F3FF);
            QVERIFY(codePoint < 0x1F1E6 || codePoint > 0x1F1FF);
        }
        // Duplicates have already failed above, so a set of 64 means the table itself has exactly
        // 64 entries.
        QCOMPARE(seen.size(), 64);
    }

    // All rows expect the same code: neither the order of the two fingerprints nor the case of
    // their letters may change it, or caller and callee would see different emoji.
    void workedExample_data()
    {
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("remote");
        const QString low = counted(0x00, 1);
        const QString high = counted(0xFF, -1);
        QTest::newRow("caller") << low << high;
        QTest::newRow("callee, roles swapped") << high << low;
        QTest::newRow("lower-case input") << low.toLower() << high;
        QTest::newRow("lower-case sorts after upper-case were it not upper-cased first") << high.toLower() << low;
    }

    void workedExample()
    {
        QFETCH(QString, local);
        QFETCH(QString, remote);
        // Pins down the helper's own output first, so that a mistake in counted() isn't taken for
        // one in the code under test.
        QCOMPARE(counted(0x00, 1).left(8), QStringLiteral("00:01:02"));
        QCOMPARE(counted(0xFF, -1).right(5), QStringLiteral("E1:E0"));
        const auto indices = check_code::indices(local, remote);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE((std::vector<int>(indices.begin(), indices.end())), (std::vector<int>{4, 54, 47, 0}));
        // The same result by the longer way: fingerprints are read from full descriptions, and
        // table entries 4, 54, 47 and 0 are joined with single spaces.
        QCOMPARE(check_code::fromDescriptions(description(local), description(remote)),
                 QString::fromUtf8("\xF0\x9F\x90\xB0 \xF0\x9F\x8E\x88 \xF0\x9F\x8D\x92 \xF0\x9F\x90\xB6"));
    }

    // With a fingerprint missing on either side the result is an empty string, never a code made
    // from one side alone.
    void noFingerprintNoCode_data()
    {
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("remote");
        const QString withPrint = description(counted(0x00, 1));
        QTest::newRow("remote missing") << withPrint << QString();
        QTest::newRow("local missing") << QString() << withPrint;
        QTest::newRow("sha-1 only") << withPrint << QStringLiteral("v=0\r\na=fingerprint:sha-1 AB:CD\r\n");
        // Letter case is ignored in the fingerprint's value only; the attribute name and the hash
        // name have to match as written.
        QTest::newRow("upper-case attribute does not match")
            << withPrint << QStringLiteral("v=0\r\nA=FINGERPRINT:SHA-256 AB:CD\r\n");
    }

    void noFingerprintNoCode()
    {
        QFETCH(QString, local);
        QFETCH(QString, remote);
        QCOMPARE(check_code::fromDescriptions(local, remote), QString());
    }

    void firstFingerprintCounts()
    {
        QString two = description(QStringLiteral("aa:bb")) + QStringLiteral("a=fingerprint:sha-256 CC:DD\r\n");
        QCOMPARE(check_code::firstFingerprint(two), QStringLiteral("AA:BB"));
        // The list keeps the order of the description and is upper-cased. The check after it
        // changes two in place, so it has to come last; there both lines hold aa:bb and collapse
        // into one entry.
        QCOMPARE(check_code::fingerprints(two), (QStringList{QStringLiteral("AA:BB"), QStringLiteral("CC:DD")}));
        // The same one per media section is one fingerprint.
        QCOMPARE(check_code::fingerprints(two.replace(QLatin1String("CC:DD"), QLatin1String("aa:bb"))),
                 QStringList{QStringLiteral("AA:BB")});
    }

    void certificateFingerprint_data()
    {
        QTest::addColumn<QString>("pem");
        QTest::addColumn<QString>("expected");
        // Any bytes will do, because the fingerprint is the SHA-256 of the decoded base64 and the
        // content isn't parsed as a certificate.
        const QByteArray der = QByteArray("a certificate's DER bytes, 0123456789");
        const QString print = QString::fromLatin1(crypto::sha256(der).toHex(':').toUpper());
        const QString base64 = QString::fromLatin1(der.toBase64());
        QTest::newRow("one line") << QStringLiteral("-----BEGIN CERTIFICATE-----\n%1\n-----END CERTIFICATE-----\n").arg(base64)
                                  << print;
        // Splitting the base64 after 20 characters, with CRLF line ends and no final newline, must
        // give the same fingerprint as the single line.
        QTest::newRow("wrapped, CRLF") << QStringLiteral("-----BEGIN CERTIFICATE-----\r\n%1\r\n%2\r\n-----END CERTIFICATE-----")
                                              .arg(base64.left(20), base64.mid(20))
                                       << print;
        QTest::newRow("not base64") << QStringLiteral("-----BEGIN CERTIFICATE-----\n#!*\n-----END CERTIFICATE-----") << QString();
        QTest::newRow("no end line") << QStringLiteral("-----BEGIN CERTIFICATE-----\n%1\n").arg(base64) << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void certificateFingerprint()
    {
        QFETCH(QString, pem);
        QFETCH(QString, expected);
        // The rows for unusable input expect no value, which value_or turns into the empty string
        // they list.
        QCOMPARE(check_code::certificateFingerprint(pem).value_or(QString()), expected);
    }
};

VARNEL_TEST(TestCheckCode)
#include "test_check_code.moc"
