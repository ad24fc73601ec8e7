// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/errors.h"
#include "core/json.h"
#include "deep_json.h"
#include "test_registry.h"

#include <QTest>

#include <functional>
#include <optional>

using JsonRead = std::function<void(const Json &)>;
// Lets a table row carry the reader call it tests, next to the document that the call is run on.
Q_DECLARE_METATYPE(JsonRead)

class TestJson : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parseRejects_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("truncated") << QByteArray("{\"a\":");
        QTest::newRow("trailing garbage") << QByteArray("{} x");
        QTest::newRow("single quotes") << QByteArray("{'a':1}");
        QTest::newRow("comment") << QByteArray("{} // note");
        // The byte e9 opens a three-byte sequence in UTF-8, but the closing quote follows it.
        QTest::newRow("bad utf8 in string") << QByteArray("\"caf\xe9\"");
        // Beyond the largest double, about 1.8e308. It is refused, not turned into infinity.
        QTest::newRow("number out of range") << QByteArray("1e999");
        // The explicit length is needed because the constructor would otherwise stop at the NUL
        // and leave a valid document. The parser must not take a NUL for the end of the text
        // either.
        QTest::newRow("bytes after a NUL") << QByteArray("{}\0x", 4);
        QTest::newRow("NUL after the text") << QByteArray("{\"a\":1}\0", 8);
        QTest::newRow("bad UTF-8 after a NUL") << QByteArray("[1]\0\xff", 5);
        QTest::newRow("arrays one too deep") << deep_json::nested(json::maxDepth + 1, false);
        QTest::newRow("objects one too deep") << deep_json::nested(json::maxDepth + 1, true);
        // The helper hands over a name and a text at a time, and the callback makes a row of each,
        // so these texts run through the same checks as the rows above.
        deep_json::addHostileRows(QStringLiteral("object"), R"("a":1,"b":[2])",
                                  [](const QString &name, const QByteArray &text) {
                                      QTest::newRow(qPrintable(name)) << text;
                                  });
    }
    // validate() refuses the same texts, with the same error.
    void parseRejects()
    {
        QFETCH(QByteArray, bytes);
        for (const bool building : {true, false}) {
            try {
                // The cast to void gives both branches the same type, since the value that parse
                // returns is of no interest here.
                building ? void(json::parse(bytes)) : json::validate(bytes);
                QFAIL(building ? "parsed" : "validated");
            } catch (const FormatError &e) {
                QCOMPARE(e.message(), QStringLiteral("bad_json"));
            }
        }
    }

    // The limit counts the containers of the whole text, also those around a value cut out of it.
    void depthLimit_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("enclosing");
        QTest::addColumn<bool>("accepted");
        const int limit = json::maxDepth;
        QTest::newRow("arrays at the limit") << deep_json::nested(limit, false) << 0 << true;
        QTest::newRow("objects at the limit") << deep_json::nested(limit, true) << 0 << true;
        // One container outside and limit - 1 inside add up to exactly the limit. In the next row
        // 1 + limit is one too many.
        QTest::newRow("one inside at the limit") << deep_json::nested(limit - 1, false) << 1 << true;
        QTest::newRow("one inside past the limit") << deep_json::nested(limit, true) << 1 << false;
        // A scalar opens no container, so it still fits when the enclosing ones have used up the
        // limit. The empty array in the next row needs one more level and does not.
        QTest::newRow("scalar at full depth") << QByteArray("\"x\"") << limit << true;
        QTest::newRow("container at full depth") << QByteArray("[]") << limit << false;
    }
    void depthLimit()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, enclosing);
        QFETCH(bool, accepted);
        std::optional<Json> value;
        try {
            value = json::parse(bytes, enclosing);
        } catch (const FormatError &e) {
            QCOMPARE(e.message(), QStringLiteral("bad_json"));
        }
        QCOMPARE(value.has_value(), accepted);
        // The accepted texts have no spare whitespace, so writing the value out again must give
        // the very same bytes.
        if (value)
            QCOMPARE(json::dump(*value), bytes);
        bool valid = true;
        try {
            // validate builds no value, so its depth count has to be checked separately: the two
            // must agree on every row.
            json::validate(bytes, enclosing);
        } catch (const FormatError &) {
            valid = false;
        }
        QCOMPARE(valid, accepted);
    }

    // Objects built in linear time hold what the library's own parser would: a repeated key keeps
    // its first place and its last value, below and above the size where a key index is made.
    void objectsAsTheLibraryBuildsThem_data()
    {
        QTest::addColumn<QByteArray>("text");
        // The result to expect is {"a":{"c":[4]},"b":2}: a stays in front of b although its value
        // came last, and the same holds for c inside it.
        QTest::newRow("repeat in a small object") << QByteArray(R"({"a":1,"b":2,"a":{"c":3,"c":[4]}})");
        QByteArray wide = "{";
        for (int i = 0; i < 2000; ++i)
            wide += "\"k" + QByteArray::number(i * 7919 % 1009) + "\":" + QByteArray::number(i) + ',';
        // Both keys exist by now, so these entries replace numbers with containers, one of which
        // has a repeated key of its own. They also close the object without a trailing comma.
        wide += R"("k5":{"x":1,"y":2,"x":3},"k1008":[]})";
        QTest::newRow("repeats in a large object") << wide;
        // Eight different keys, then a repeat, a ninth key and another repeat, so an old key has
        // to be found both before and after the ninth is added.
        QTest::newRow("repeat right at the index size")
            << QByteArray(R"({"a":0,"b":1,"c":2,"d":3,"e":4,"f":5,"g":6,"h":7,"a":8,"i":9,"h":10})");
        QTest::newRow("empty key and containers") << QByteArray(R"({"":[{},[]],"":{"":null}})");
    }
    void objectsAsTheLibraryBuildsThem()
    {
        QFETCH(QByteArray, text);
        // Compares the written text and not the values, because the text also shows the order of
        // the keys.
        QCOMPARE(json::dump(json::parse(text)), json::dump(Json::parse(text.toStdString())));
    }

    void keyOrderAndUnicodeSurvive()
    {
        // The keys are deliberately out of alphabetical order. The emoji takes two UTF-16 units in
        // a QString and four bytes in UTF-8, and has to come through both conversions unescaped.
        const QByteArray text = QStringLiteral("{\"z\":1,\"a\":\"привет \U0001F600\",\"m\":[true,null]}").toUtf8();
        const Json value = json::parse(text);
        QCOMPARE(json::dump(value), text);
        QCOMPARE(json::reqString(value, "a"), QStringLiteral("привет \U0001F600"));
        QCOMPARE(json::dump(json::fromQString(QStringLiteral("\"\n"))), QByteArray("\"\\\"\\n\""));
    }

    void prettyKeepsReals()
    {
        Json value;
        value["scale"] = 1.0;
        value["width"] = 340.0;
        value["half"] = 0.5;
        value["count"] = 3;
        value["nested"] = Json::object({{"on", true}});
        value["empty"] = Json::array();
        // A whole real keeps its .0 while the integer 3 gets none. Without it the number would
        // read back as an integer, and the readers do tell the two apart.
        QCOMPARE(json::dumpPretty(value),
                 QByteArray("{\n  \"scale\": 1.0,\n  \"width\": 340.0,\n  \"half\": 0.5,\n  \"count\": 3,\n"
                            "  \"nested\": {\n    \"on\": true\n  },\n  \"empty\": []\n}"));
        // The indent may change only whitespace, so parsing the text and writing it compactly
        // gives the same result as writing the original.
        QCOMPARE(json::dump(json::parse(json::dumpPretty(value, 4))), json::dump(value));
        QCOMPARE(json::dump(Json(16.0)), QByteArray("16.0"));
    }

    void readers()
    {
        // The value of i is above 2147483647 and would not fit a signed 32-bit integer. neg is the
        // lowest 64-bit value, whose digits without the sign are already out of range.
        const Json o = json::parse(R"({"s":"x","n":null,"i":4281569516,"neg":-9223372036854775808,
            "b":true,"one":1,"t":"true","obj":{"k":1},"arr":[1]})");
        QCOMPARE(json::reqString(o, "s"), QStringLiteral("x"));
        // For the optional readers a null and an absent key are the same: no value, and no
        // exception.
        QCOMPARE(json::optString(o, "n"), std::optional<QString>());
        QCOMPARE(json::optString(o, "absent"), std::optional<QString>());
        QCOMPARE(json::reqInt(o, "i"), int64_t(4281569516));
        QCOMPARE(json::reqInt(o, "neg"), std::numeric_limits<int64_t>::min());
        QCOMPARE(json::optInt(o, "absent"), std::optional<int64_t>());
        QCOMPARE(json::optInt(o, "one"), std::optional<int64_t>(1));
        QCOMPARE(json::reqBool(o, "b"), true);
        QCOMPARE(json::reqObject(o, "obj").size(), size_t(1));
        QCOMPARE(json::reqArray(o, "arr").size(), size_t(1));
        QVERIFY(json::isExactlyTrue(o, "b"));
        // Only the JSON value true counts. The number 1 and the text "true" do not, and neither an
        // absent key nor a container that is no object makes it throw.
        QVERIFY(!json::isExactlyTrue(o, "one"));
        QVERIFY(!json::isExactlyTrue(o, "t"));
        QVERIFY(!json::isExactlyTrue(o, "absent"));
        QVERIFY(!json::isExactlyTrue(Json(true), "b"));
        // An absent key reads as null here, so a caller cannot tell it from a key that holds null.
        QVERIFY(json::member(o, "absent").is_null());
        QVERIFY(json::member(o, "one") == Json(1));
        QCOMPARE(json::toQString(Json("y")), QStringLiteral("y"));
        // A text from outside that begins with U+FEFF, or holds a NUL, keeps every character.
        const QString bom = QChar(0xFEFF) + QStringLiteral("0s");
        QCOMPARE(json::toQString(json::fromQString(bom)), bom);
        const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
        QCOMPARE(json::toQString(json::fromQString(nul)), nul);
    }

    void readerErrors_data()
    {
        QTest::addColumn<QByteArray>("doc");
        QTest::addColumn<JsonRead>("read");
        QTest::addColumn<QString>("key");
        const auto row = [](const char *name, const char *doc, JsonRead read, const char *key) {
            QTest::newRow(name) << QByteArray(doc) << read << QString::fromLatin1(key);
        };
        row("missing string", "{}", [](const Json &o) { json::reqString(o, "id"); }, "id");
        row("number as string", R"({"id":1})", [](const Json &o) { json::reqString(o, "id"); }, "id");
        row("null required", R"({"id":null})", [](const Json &o) { json::reqString(o, "id"); }, "id");
        row("opt wrong type", R"({"name":[]})", [](const Json &o) { json::optString(o, "name"); }, "name");
        // Even a real with no fraction is refused as an integer; nothing is rounded or converted.
        row("real as int", R"({"n":5.0})", [](const Json &o) { json::reqInt(o, "n"); }, "n");
        row("text as int", R"({"n":"5"})", [](const Json &o) { json::reqInt(o, "n"); }, "n");
        // One more than the largest signed 64-bit value. It must be refused and not wrap round to
        // a negative number.
        row("int beyond 64 bits", R"({"n":9223372036854775808})", [](const Json &o) { json::reqInt(o, "n"); }, "n");
        // Optional forgives a missing value, not one of the wrong type.
        row("opt int wrong", R"({"n":true})", [](const Json &o) { json::optInt(o, "n"); }, "n");
        row("one as bool", R"({"b":1})", [](const Json &o) { json::reqBool(o, "b"); }, "b");
        row("array as object", R"({"o":[]})", [](const Json &o) { json::reqObject(o, "o"); }, "o");
        row("object as array", R"({"a":{}})", [](const Json &o) { json::reqArray(o, "a"); }, "a");
        row("container no object", "[]", [](const Json &o) { json::optString(o, "x"); }, "x");
        // toQString knows no key, so the expected prefix is empty. Every message starts with that,
        // and the row checks only that the right type is thrown.
        row("toQString", "3", [](const Json &o) { json::toQString(o); }, "");
    }
    void readerErrors()
    {
        QFETCH(QByteArray, doc);
        QFETCH(JsonRead, read);
        QFETCH(QString, key);
        try {
            read(json::parse(doc));
            QFAIL("read");
        } catch (const JsonTypeError &e) {
            // The message has to begin with the key, so that whoever reads it can tell which field
            // was wrong.
            QVERIFY2(e.message().startsWith(key), qPrintable(e.message()));
        }
    }
};

VARNEL_TEST(TestJson)
#include "test_json.moc"
