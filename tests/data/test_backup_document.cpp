// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/errors.h"
#include "core/json.h"
#include "core/text.h"
#include "data/backup_document.h"
#include "deep_json.h"
#include "test_registry.h"

#include <QTest>

// The hand-made reading of a document against the JSON parser: the same texts are accepted,
// and what is read is what the parser's object holds.
class TestBackupDocument : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A row holds only the text of a document and no expected result, because the test takes that
    // from json::parse. A new row can therefore be valid or broken JSON without saying which.
    void readsAsTheParser_data()
    {
        QTest::addColumn<QByteArray>("text");
        const auto row = [](const char *name, const QByteArray &text) { QTest::newRow(name) << text; };
        // The value unescapes to }]"[, so counting brackets without following the quotes would end
        // the table too early.
        row("files last", "{\"version\":5,\"tables\":{\"meta\":[{\"key\":\"a\",\"value\":\"}]\\\"[\"}]},\"files\":{\"a1\":\"aGk=\",\"a2\":\"\"}}");
        row("files first, spaces", " \r\n{ \"files\" :\t{ \"a1\" : \"aGk=\" , \"a2\":\"QUJD\" } ,\n\"version\" : 5 } \n");
        row("byte order mark", "\xEF\xBB\xBF{\"files\":{}}");
        row("escaped key names files", "{\"fil\\u0065s\":{\"a\\\"1\":\"aGk=\",\"a\\\\\":\"QUJD\"}}");
        row("escaped file text", "{\"files\":{\"a1\":\"\\u0061Gk=\",\"a2\":\"aG\\/k\"}}");
        // All three are valid JSON texts, so the document as a whole is judged as usual; the bytes
        // must be whatever the strict decoder gives for a foreign character, missing padding and
        // padding in front.
        row("file text not base64", "{\"files\":{\"a1\":\"a*k=\",\"a2\":\"aGk\",\"a3\":\"=aGk\"}}");
        row("file not a text", "{\"files\":{\"a1\":\"aGk=\",\"a2\":7,\"a3\":{\"x\":[1]},\"a4\":null}}");
        row("files not an object", "{\"version\":5,\"files\":[\"aGk=\"]}");
        // Which of two equal keys counts is left to the parser. The reader has to choose the same
        // one, also when only one of them is an object, as in the next two rows.
        row("files repeated", "{\"files\":{\"a1\":\"aGk=\"},\"version\":1,\"files\":{\"a2\":\"QUJD\"}}");
        row("object files after other", "{\"files\":[1],\"files\":{\"a2\":\"QUJD\"}}");
        row("other files after object", "{\"files\":{\"a2\":\"QUJD\"},\"files\":\"x\"}");
        // Here a1 is a number first and a text later. A reader that notes the number as a non-text
        // must agree with the parser about which value stands in the end.
        row("file key repeated", "{\"files\":{\"a1\":1,\"a2\":\"QUJD\",\"a1\":\"aGk=\"}}");
        row("no files", "{\"version\":5,\"tables\":{}}");
        row("tables of rows, spaces", "{\"tables\": { \"meta\" : [ {\"k\":\"]\\\"[\"} , {\"k\":[1,{\"x\":null}]} ] ,\"users\":[]},\"files\":{}}");
        row("table repeated", "{\"tables\":{\"meta\":[{\"a\":1}],\"users\":[],\"meta\":[{\"b\":2}]}}");
        row("table not an array", "{\"tables\":{\"meta\":{\"a\":1},\"users\":5}}");
        row("rows not objects", "{\"tables\":{\"meta\":[1,\"x\",[],null]}}");
        row("tables repeated", "{\"tables\":{\"meta\":[{\"a\":1}]},\"version\":5,\"tables\":{\"users\":[{\"b\":2}]}}");
        row("tables then no object", "{\"tables\":{\"meta\":[]},\"tables\":7}");
        row("no object then tables", "{\"tables\":7,\"tables\":{\"meta\":[{\"a\":1}]}}");
        // The brackets and quotes balance here, so finding where a row ends is not enough: what is
        // inside the row has to be checked too.
        row("bad number in a row", "{\"tables\":{\"meta\":[{\"a\":1.5e}]}}");
        row("missing comma between rows", "{\"tables\":{\"meta\":[{\"a\":1} {\"a\":2}]}}");
        row("trailing comma in rows", "{\"tables\":{\"meta\":[{\"a\":1},]}}");
        row("bad UTF-8 in a row", "{\"tables\":{\"meta\":[{\"a\":\"\xff\"}]}}");
        row("empty", "{}");
        // The key in files unescapes to a\" and the second row's text is a single backslash. Both
        // fail if a quote is taken as escaped merely because a backslash stands before it.
        row("nested brackets in texts", "{\"t\":[{\"a\":\"[[{\"},{\"b\":\"\\\\\"}],\"files\":{\"a\\\\\\\"\":\"aGk=\"}}");
        row("unicode", "{\"t\":\"caf\xC3\xA9 \xF0\x9F\x91\x8D\",\"files\":{\"\xC3\xA9\":\"aGk=\"}}");
        row("array", "[1]");
        row("text", "\"files\"");
        row("trailing comma", "{\"version\":5,}");
        row("trailing comma in files", "{\"files\":{\"a1\":\"aGk=\",}}");
        row("missing colon", "{\"files\"{\"a1\":\"aGk=\"}}");
        row("missing comma", "{\"version\":5 \"files\":{}}");
        row("number glued to key", "{\"a\":1\"b\":2}");
        row("bad number", "{\"a\":1.5e}");
        row("bad literal", "{\"a\":tru}");
        row("unterminated text", "{\"files\":{\"a1\":\"aGk=}");
        row("unterminated files", "{\"files\":{\"a1\":\"aGk=\"}");
        // The backslash makes the quote part of the text, which then runs to the end of the input
        // without closing.
        row("escaped closing quote", "{\"files\":{\"a1\":\"aGk=\\\"}}");
        row("bad escape in file", "{\"files\":{\"a1\":\"aG\\k=\"}}");
        row("garbage after", "{\"files\":{}} x");
        row("two objects", "{}{}");
        // The literal is in two pieces because a hex escape takes as many hex digits as follow,
        // and would swallow the 1.
        row("mark before a value", "{\"a\":\xEF\xBB\xBF" "1}");
        row("bad UTF-8 in tables", "{\"t\":\"\xff\",\"files\":{}}");
        row("bad UTF-8 in file", "{\"files\":{\"a1\":\"aGk=\xff\"}}");
        row("control character in file", "{\"files\":{\"a1\":\"aG\nk=\"}}");
        row("bad bracket", "{\"t\":[1},\"files\":{}}");
        row("empty text", "");
        // The length is given because a QByteArray made from a plain literal stops at the first
        // NUL. The document is 12 bytes, and the NUL and the x make 14.
        row("NUL after the document", QByteArray("{\"files\":{}}\0x", 14));
        row("NUL inside a file text", QByteArray("{\"files\":{\"a1\":\"aGk=\0\"}}", 24));
        row("other files placed first", "{\"files\":{\"a1\":\"aGk=\"},\"version\":1,\"files\":\"x\"}");
        QByteArray many = "{";
        // Keys k0 to k1499 come twice, the second time with a value higher by 1500: k3 is 3 and
        // then 1503. A files array is slipped in after k700.
        for (int i = 0; i < 3000; ++i)
            many += "\"k" + QByteArray::number(i % 1500) + "\":" + QByteArray::number(i)
                    + (i == 700 ? ",\"files\":[]," : ",");
        // The loop leaves a trailing comma, which these members follow. They repeat files as an
        // object after the array, and give k3 a third value of another type.
        row("many members, some repeated", many + "\"files\":{\"a1\":\"aGk=\"},\"k3\":{}}");
        const int limit = json::maxDepth;
        // The depth asked for is the limit less the containers already open around the value: one
        // here, two for a file, three for a row. One level more goes past the limit.
        row("member at the depth limit", "{\"t\":" + deep_json::nested(limit - 1, false) + "}");
        row("member past the depth limit", "{\"t\":" + deep_json::nested(limit, false) + "}");
        row("file at the depth limit", "{\"files\":{\"a1\":" + deep_json::nested(limit - 2, true) + "}}");
        row("file past the depth limit", "{\"files\":{\"a1\":" + deep_json::nested(limit - 1, true) + "}}");
        row("row at the depth limit", "{\"tables\":{\"meta\":[" + deep_json::nested(limit - 3, false) + "]}}");
        row("row past the depth limit", "{\"tables\":{\"meta\":[" + deep_json::nested(limit - 2, false) + "]}}");
        deep_json::addHostileRows(QStringLiteral("tables"), R"("meta":[{"key":"a","value":"b"}])",
                                  [](const QString &name, const QByteArray &text) {
                                      // The helper's text becomes the value of "tables", so its
                                      // cases strike inside that object and not at the top level.
                                      QTest::newRow(qPrintable(name)) << "{\"tables\":" + text + "}";
                                  });
        const auto hostile = [](const QString &name, const QByteArray &text) {
            QTest::newRow(qPrintable(name)) << text;
        };
        deep_json::addHostileRows(QStringLiteral("document"), R"("version":5,"tables":{},"files":{"a1":"aGk="})",
                                  hostile);
        deep_json::addHostileRows(QStringLiteral("files"), R"("a1":"aGk=")",
                                  [](const QString &name, const QByteArray &text) {
                                      QTest::newRow(qPrintable(name)) << "{\"files\":" + text + "}";
                                  });
    }
    void readsAsTheParser()
    {
        QFETCH(QByteArray, text);
        // Only FormatError counts as a refusal. Another exception from either side escapes and
        // fails the row.
        std::optional<Json> parsed;
        try {
            parsed = json::parse(text);
        } catch (const FormatError &) {
        }
        // A text such as [1] is valid JSON but no document, so it counts as refused.
        if (parsed && !parsed->is_object())
            parsed.reset();
        std::optional<BackupDocument> read;
        try {
            read = BackupDocument::read(text);
        } catch (const FormatError &) {
        }
        QCOMPARE(read.has_value(), parsed.has_value());
        if (!parsed)
            return;

        // Parts are erased from this copy once they are checked. A "files" or "tables" that is not
        // an object stays in, and so must turn up among the read members.
        Json expected = *parsed;
        const bool filesIsObject = expected.contains("files") && expected["files"].is_object();
        QCOMPARE(read->hasFiles, filesIsObject);
        // First in the order of items(), which is what the reader's own answer is held to.
        std::optional<std::string> firstNonText;
        if (filesIsObject) {
            const Json files = expected["files"];
            expected.erase("files");
            // With equal sizes, finding each of the parser's keys below also proves that the
            // reader has no extra ones.
            QCOMPARE(read->files.size(), files.size());
            for (const auto &item : files.items()) {
                const auto found = read->files.find(item.key());
                QVERIFY2(found != read->files.end(), item.key().c_str());
                QCOMPARE(found->second.isText, item.value().is_string());
                if (item.value().is_string())
                    QCOMPARE(found->second.bytes, text::fromBase64Strict(json::toQString(item.value())));
                else if (!firstNonText)
                    firstNonText = item.key();
            }
        }
        QCOMPARE(read->firstNonText, firstNonText);
        const bool tablesIsObject = expected.contains("tables") && expected["tables"].is_object();
        QCOMPARE(read->hasTables, tablesIsObject);
        if (tablesIsObject) {
            const Json tables = expected["tables"];
            expected.erase("tables");
            for (const auto &table : tables.items()) {
                Json rows = Json::array();
                try {
                    read->forEachRow(table.key().c_str(), [&](Json &row) { rows.push_back(row); });
                } catch (const JsonTypeError &) {
                    // Throwing is right only for a table that is not an array. If such a table
                    // threw nothing, the comparison below would fail, since an array of rows never
                    // dumps like 5 or {"a":1}.
                    QVERIFY2(!table.value().is_array(), table.key().c_str());
                    continue;
                }
                QCOMPARE(json::dump(rows), json::dump(table.value()));
            }
            bool none = true;
            // An unknown table gives no rows and raises nothing, unlike one that is present with
            // the wrong type.
            read->forEachRowText("no such table", [&](const QByteArray &) { none = false; });
            QVERIFY(none);
        }
        QCOMPARE(json::dump(read->members), json::dump(expected));
    }
};

VARNEL_TEST(TestBackupDocument)
#include "test_backup_document.moc"
