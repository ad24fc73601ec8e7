// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text.h"
#include "test_registry.h"

#include <QRegularExpression>
#include <QTest>

using OptBytes = std::optional<QByteArray>;
// QTest carries column values through Qt's meta-type system, so addColumn<OptBytes> and
// QFETCH(OptBytes, ...) below need this declaration.
Q_DECLARE_METATYPE(OptBytes)

class TestText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void codePoints_data()
    {
        QTest::addColumn<QString>("s");
        QTest::addColumn<qsizetype>("expected");
        QTest::newRow("empty") << QString() << qsizetype(0);
        QTest::newRow("ascii") << QStringLiteral("hello") << qsizetype(5);
        QTest::newRow("cyrillic") << QStringLiteral("привет") << qsizetype(6);
        // U+1F600 takes two UTF-16 units, so this string has size() 4 (a, high, low, b) but three
        // code points.
        QTest::newRow("pair counts once") << QStringLiteral("a\U0001F600b") << qsizetype(3);
        // A surrogate without its partner still counts as one: "a" plus 0xD83D gives 2. The next
        // row checks the same for a low surrogate that comes first.
        QTest::newRow("lone high surrogate") << (QStringLiteral("a") + QChar(0xD83D)) << qsizetype(2);
        QTest::newRow("lone low surrogate") << (QChar(0xDE00) + QStringLiteral("a")) << qsizetype(2);
    }
    void codePoints()
    {
        QFETCH(QString, s);
        QFETCH(qsizetype, expected);
        QCOMPARE(text::codePointLength(s), expected);
    }

    void trim_data()
    {
        QTest::addColumn<QString>("s");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ascii") << QStringLiteral(" \t a b \r\n") << QStringLiteral("a b");
        QTest::newRow("no-break space") << QStringLiteral("\u00A0x\u00A0") << QStringLiteral("x");
        // U+2029, the paragraph separator, counts as space at the end just as U+3000 and U+2003 do
        // at the start.
        QTest::newRow("ideographic and em space") << QStringLiteral("\u3000\u2003x\u2029") << QStringLiteral("x");
        QTest::newRow("only space") << QStringLiteral(" \u00A0 ") << QString();
        QTest::newRow("inner kept") << QStringLiteral("a\u00A0b") << QStringLiteral("a\u00A0b");
        // Both halves of the surrogate pair must survive; neither unit may be mistaken for space
        // at an end.
        QTest::newRow("emoji ends kept") << QStringLiteral(" \U0001F600 ") << QStringLiteral("\U0001F600");
    }
    void trim()
    {
        QFETCH(QString, s);
        QFETCH(QString, expected);
        QCOMPARE(text::trimmed(s), expected);
    }

    void matchesWhole_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("s");
        QTest::addColumn<bool>("expected");
        QTest::newRow("pin") << QStringLiteral("\\d{4,12}") << QStringLiteral("1234") << true;
        // In PCRE a plain $ also matches just before a final newline, so anchoring with ^ and $
        // would accept this input as a PIN.
        QTest::newRow("final newline refused") << QStringLiteral("\\d{4,12}") << QStringLiteral("1234\n") << false;
        QTest::newRow("prefix only") << QStringLiteral("\\d{4}") << QStringLiteral("12345") << false;
        // Without a group around the pattern, ^a|b$ would match "ab" through its first branch
        // alone.
        QTest::newRow("alternation anchored as a whole") << QStringLiteral("a|b") << QStringLiteral("ab") << false;
        // The pattern's own $ holds before the newline, but the newline is then left over, so the
        // whole string is not matched.
        QTest::newRow("dollar in pattern") << QStringLiteral("[a-z]+$") << QStringLiteral("abc\n") << false;
        // The subject equals the pattern text, yet a pattern that does not compile gives false
        // rather than an error.
        QTest::newRow("invalid pattern") << QStringLiteral("(") << QStringLiteral("(") << false;
    }
    void matchesWhole()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, s);
        QFETCH(bool, expected);
        QCOMPARE(text::matchesWhole(pattern, s), expected);
    }

    void anchoredKeepsOptions()
    {
        const QRegularExpression re = text::anchored(QStringLiteral("abc"), QRegularExpression::CaseInsensitiveOption);
        QVERIFY(re.match(QStringLiteral("ABC")).hasMatch());
        // hasMatch() searches anywhere in the subject, so this fails to match only because the
        // expression is anchored.
        QVERIFY(!re.match(QStringLiteral("xABC")).hasMatch());
    }

    void lastUnits_data()
    {
        QTest::addColumn<QString>("s");
        QTest::addColumn<qsizetype>("max");
        QTest::addColumn<QString>("expected");
        QTest::newRow("short") << QStringLiteral("abc") << qsizetype(5) << QStringLiteral("abc");
        QTest::newRow("cut") << QStringLiteral("abcdef") << qsizetype(3) << QStringLiteral("def");
        // The units are a, high, low, b. The last two would begin with the low half of the pair,
        // so the result shrinks to one unit, below the maximum.
        QTest::newRow("pair not split") << QStringLiteral("a\U0001F600b") << qsizetype(2) << QStringLiteral("b");
        // With three units the pair fits whole next to the b, so nothing has to be dropped.
        QTest::newRow("pair kept whole") << QStringLiteral("a\U0001F600b") << qsizetype(3) << QStringLiteral("\U0001F600b");
        QTest::newRow("zero") << QStringLiteral("abc") << qsizetype(0) << QString();
    }
    void lastUnits()
    {
        QFETCH(QString, s);
        QFETCH(qsizetype, max);
        QFETCH(QString, expected);
        QCOMPARE(text::lastUnits(s, max), expected);
    }

    void base64_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<OptBytes>("expected");
        // Empty text is a success that holds zero bytes, which differs from the OptBytes() of the
        // refused rows.
        QTest::newRow("empty") << QString() << OptBytes(QByteArray());
        QTest::newRow("two pad") << QStringLiteral("QQ==") << OptBytes("A");
        QTest::newRow("one pad") << QStringLiteral("QUI=") << OptBytes("AB");
        QTest::newRow("no pad") << QStringLiteral("QUJD") << OptBytes("ABC");
        // The length is given explicitly; the two bytes come from 62, 63 and 60, the values of +,
        // / and 8, written as bits 111110 111111 111100.
        QTest::newRow("plus slash") << QStringLiteral("+/8=") << OptBytes(QByteArray("\xfb\xff", 2));
        QTest::newRow("missing padding") << QStringLiteral("QQ") << OptBytes();
        QTest::newRow("url alphabet") << QStringLiteral("-_8=") << OptBytes();
        QTest::newRow("inner padding") << QStringLiteral("QQ==QQ==") << OptBytes();
        // One character carries only six bits, too few for a byte, so no amount of padding makes
        // it valid.
        QTest::newRow("three pad") << QStringLiteral("Q===") << OptBytes();
        QTest::newRow("white space") << QStringLiteral("QU JD") << OptBytes();
        QTest::newRow("newline") << QStringLiteral("QUJD\n") << OptBytes();
        QTest::newRow("non ascii") << QStringLiteral("QUJ\u00e9") << OptBytes();
    }
    void base64()
    {
        QFETCH(QString, input);
        QFETCH(OptBytes, expected);
        QCOMPARE(text::fromBase64Strict(input), expected);
        // The QByteArray overload must agree with the QString one; for the non-ASCII row it sees
        // the accented letter as two bytes.
        QCOMPARE(text::fromBase64Strict(input.toUtf8()), expected);
        // Accepted text has a single spelling, so encoding the bytes again must give back exactly
        // the input.
        if (expected)
            QCOMPARE(text::toBase64(*expected), input);
    }

    void utf8_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::newRow("ascii") << QByteArray("abc") << true;
        QTest::newRow("cyrillic and emoji") << QStringLiteral("я\U0001F600").toUtf8() << true;
        // The byte order mark must not be dropped: the round trip in utf8() expects all four bytes
        // back.
        QTest::newRow("bom is content") << QByteArray("\xef\xbb\xbfx") << true;
        QTest::newRow("stray continuation") << QByteArray("a\x80") << false;
        QTest::newRow("truncated") << QByteArray("\xd0") << false;
        // These two bytes would spell U+002F, a slash, which has a one-byte form; the longer form
        // is refused.
        QTest::newRow("overlong") << QByteArray("\xc0\xaf") << false;
        // The bits decode to U+D800, a surrogate, which UTF-8 may not encode.
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << false;
        // 0xE9 announces a three-byte sequence, but the input ends right after it.
        QTest::newRow("latin1") << QByteArray("caf\xe9") << false;
    }
    void utf8()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        const auto decoded = text::fromUtf8Strict(bytes);
        QCOMPARE(decoded.has_value(), valid);
        if (valid)
            QCOMPARE(decoded->toUtf8(), bytes);
    }

    void uuid()
    {
        const QString a = text::newUuid();
        // The fixed 4 is the version digit, and [89ab] holds the variant bits; the pattern also
        // demands lower case and no braces.
        QVERIFY(QRegularExpression(QRegularExpression::anchoredPattern(
                    QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
                    .match(a).hasMatch());
        QVERIFY(a != text::newUuid());
    }
};

// The class is defined in a .cpp file, so the code moc generates for it is included here, after
// the definition.
VARNEL_TEST(TestText)
#include "test_text.moc"
