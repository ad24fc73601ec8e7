// SPDX-License-Identifier: GPL-3.0-or-later
#include "deep_json.h"
#include "i18n.h"
#include "test_registry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

namespace {

// Tests the I18n singleton: loading a language, falling back, filling in parameters, and how well
// the built-in English and Russian tables match each other and the code. The tests share the
// singleton's asset folder and language, so those that point it at temporary tables rely on
// cleanup() to put the built-in ones back. The table checks use I18n::read, keysUsedInSources and
// placeholders to compare whole tables instead of single lookups.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Blocks until the loading coroutine has finished, so that the tests can read the new texts on the
// next line.
void load(const QString &code)
{
    QCoro::waitFor(I18n::instance().load(code));
}

// Every key the program's sources name, by the convention documented with I18n.
QSet<QString> keysUsedInSources(const QStringList &roots)
{
    // Captures a key written as the first argument of tr, t or either exception, bare or wrapped
    // in u"" or QStringLiteral. For example, tr(u"voice_message"_s) yields voice_message. The word
    // boundary keeps calls such as insert("x") from counting as t.
    static const QRegularExpression direct(
        QStringLiteral(R"re((?:\btr|\bt|RepositoryException|BackupException)\(\s*(?:QStringLiteral\(\s*|u)?"([a-z][a-z0-9_]*)")re"));
    // Any literal starting with error_ counts as a key wherever it stands, since such codes are
    // also handed around outside those calls.
    static const QRegularExpression errorKey(QStringLiteral(R"re("(error_[a-z0-9_]*)")re"));
    QSet<QString> keys;
    for (const QString &root : roots) {
        QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.qml")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QString source = QString::fromUtf8(f.readAll());
            for (const QRegularExpression *pattern : {&direct, &errorKey}) {
                auto matches = pattern->globalMatch(source);
                while (matches.hasNext()) {
                    const QString key = matches.next().captured(1);
                    if (!key.endsWith(u'_')) // a prefix completed at run time
                        keys.insert(key);
                }
            }
        }
    }
    return keys;
}

// Returns a set, so order and repetition do not matter: "{n} of {n}" gives just n.
QSet<QString> placeholders(const QString &text)
{
    static const QRegularExpression name(QStringLiteral(R"(\{([a-z_]+)\})"));
    QSet<QString> names;
    auto matches = name.globalMatch(text);
    while (matches.hasNext())
        names.insert(matches.next().captured(1));
    return names;
}

} // namespace

class TestI18n : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir _dir;

private Q_SLOTS:
    // Qt Test runs this after every test function and every data row, even a failed one. The
    // folder is restored before loading, because load reads from the folder set at that time.
    void cleanup()
    {
        I18n::instance().setAssetFolder(I18n::builtInAssets());
        load(QStringLiteral("ru"));
    }

    void fallsBackToRussianThenKey()
    {
        writeFile(_dir.filePath(QStringLiteral("ru.json")), R"({"both":"оба","ru_only":"только ру"})");
        writeFile(_dir.filePath(QStringLiteral("en.json")), R"({"both":"both","count":5,"flag":true})");
        I18n::instance().setAssetFolder(_dir.path());
        // The spy and the revision are taken after the folder change, so they measure the effect
        // of load alone.
        QSignalSpy changed(&I18n::instance(), &I18n::changed);
        const int revision = I18n::instance().revision();

        load(QStringLiteral("en"));
        QCOMPARE(changed.size(), 1);
        QVERIFY(I18n::instance().revision() > revision);
        QCOMPARE(I18n::instance().language(), QStringLiteral("en"));
        QCOMPARE(::tr(QStringLiteral("both")), QStringLiteral("both"));
        QCOMPARE(::tr(QStringLiteral("ru_only")), QStringLiteral("только ру"));
        QCOMPARE(::tr(QStringLiteral("nowhere")), QStringLiteral("nowhere"));
        // Numbers and booleans in a table are turned into text rather than dropped.
        QCOMPARE(::tr(QStringLiteral("count")), QStringLiteral("5"));
        QCOMPARE(::tr(QStringLiteral("flag")), QStringLiteral("true"));

        // A language without a table of its own ends up as Russian, and language() reports ru, not
        // de.
        load(QStringLiteral("de"));
        QCOMPARE(I18n::instance().language(), QStringLiteral("ru"));
        QCOMPARE(::tr(QStringLiteral("both")), QStringLiteral("оба"));
        // Fallback runs only towards Russian: count exists just in the English table, so the key
        // itself comes back.
        QCOMPARE(::tr(QStringLiteral("count")), QStringLiteral("count"));
    }

    void brokenAssetsNeverFail_data()
    {
        QTest::addColumn<QByteArray>("en"); // null: no file
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("not JSON") << QByteArray("{\"a\": ");
        QTest::newRow("array") << QByteArray(R"(["a"])");
        QTest::newRow("string") << QByteArray(R"("a")");
        QTest::newRow("bad UTF-8") << QByteArray("{\"a\":\"\xff\xfe\"}");
        // The length is given because the constructor would otherwise stop at the NUL: 9 bytes of
        // valid JSON, the NUL and y make 11.
        QTest::newRow("bytes after a NUL") << QByteArray("{\"a\":\"x\"}\0y", 11);
        deep_json::addHostileRows(QStringLiteral("table"), R"("a":"x","b":"y")",
                                  [](const QString &name, const QByteArray &text) {
                                      QTest::newRow(qPrintable(name)) << text;
                                  });
    }
    void brokenAssetsNeverFail()
    {
        QFETCH(QByteArray, en);
        // Each row gets a folder of its own, so an en.json from an earlier row cannot stand in for
        // a missing one.
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("ru.json")), R"({"a":"а"})");
        // A null array means no file at all, while an empty one still creates an empty file.
        if (!en.isNull())
            writeFile(dir.filePath(QStringLiteral("en.json")), en);
        I18n::instance().setAssetFolder(dir.path());
        load(QStringLiteral("en"));
        // The language stays en although its table is unusable; only the lookup falls back. The
        // Russian value is a Cyrillic letter and the key a Latin one, so the two outcomes can be
        // told apart.
        QCOMPARE(I18n::instance().language(), QStringLiteral("en"));
        QCOMPARE(::tr(QStringLiteral("a")), QStringLiteral("а"));

        // With Russian broken as well, keys stand for themselves.
        writeFile(dir.filePath(QStringLiteral("ru.json")), "[");
        load(QStringLiteral("ru"));
        QCOMPARE(::tr(QStringLiteral("a")), QStringLiteral("a"));
    }

    void parameters_data()
    {
        // The keys are in neither table, so the key itself is the text being filled.
        QTest::addColumn<QString>("text");
        QTest::addColumn<TrParams>("params");
        QTest::addColumn<QString>("expected");
        QTest::newRow("number") << "{n} members" << TrParams{{"n", 3}} << "3 members";
        // 1 << 40 is 1099511627776, which needs a 64-bit parameter.
        QTest::newRow("every instance") << "{n} of {n}" << TrParams{{"n", qint64(1) << 40}}
                                        << "1099511627776 of 1099511627776";
        QTest::newRow("unknown name changes nothing") << "{n} members" << TrParams{{"x", 1}} << "{n} members";
        QTest::newRow("names are exact") << "{nn} {n}" << TrParams{{"n", 2}} << "{nn} 2";
        // Parameters are applied one after another to the whole text. With a first, "{a}-{b}"
        // becomes "{b}-{b}" and then "x-x".
        QTest::newRow("given order, a first") << "{a}-{b}" << TrParams{{"a", "{b}"}, {"b", "x"}} << "x-x";
        // With b first the text becomes "{a}-x" and then "{b}-x"; the new {b} stays because b has
        // already been applied.
        QTest::newRow("given order, b first") << "{a}-{b}" << TrParams{{"b", "x"}, {"a", "{b}"}} << "{b}-x";
    }
    void parameters()
    {
        QFETCH(QString, text);
        QFETCH(TrParams, params);
        QTEST(::tr(text, params), "expected");
    }

    void builtInTablesFillParameters()
    {
        load(QStringLiteral("en"));
        const QString count = ::tr(QStringLiteral("members_count"), {{QStringLiteral("n"), 3}});
        QVERIFY2(count.contains(u'3') && !count.contains(u'{'), qPrintable(count));
    }

    // Fails when code names a key that either table lacks; see the convention in i18n.h.
    void tablesCoverEveryKeyInCode()
    {
        const QString sources = QStringLiteral(QT_TESTCASE_SOURCEDIR "/..");
        const QSet<QString> used =
            keysUsedInSources({sources + QStringLiteral("/src"), sources + QStringLiteral("/qml")});
        // Without this check an empty scan would pass, as no key could then be missing.
        QVERIFY2(used.contains(QStringLiteral("voice_message")) && used.contains(QStringLiteral("error_generic")),
                 "the key scanner found nothing: has the source folder moved?");
        for (const QString &code : {QStringLiteral("en"), QStringLiteral("ru")}) {
            // The table is read directly, because tr would hide a missing English key behind the
            // Russian text.
            const auto table = I18n::read(code, I18n::builtInAssets());
            QStringList missing;
            for (const QString &key : used) {
                if (!table.contains(key))
                    missing.append(key);
            }
            // QSet has no fixed order, so sorting keeps the failure message stable between runs.
            missing.sort();
            QVERIFY2(missing.isEmpty(), qPrintable(code + QStringLiteral(".json lacks ") + missing.join(u", ")));
        }
    }

    void tablesAgree()
    {
        const auto en = I18n::read(QStringLiteral("en"), I18n::builtInAssets());
        const auto ru = I18n::read(QStringLiteral("ru"), I18n::builtInAssets());
        // Two empty tables would agree with each other, so emptiness is ruled out first.
        QVERIFY(!en.isEmpty());
        QCOMPARE(QSet<QString>(en.keyBegin(), en.keyEnd()), QSet<QString>(ru.keyBegin(), ru.keyEnd()));
        for (auto it = en.cbegin(); it != en.cend(); ++it) {
            QVERIFY2(!it.value().trimmed().isEmpty() && !ru.value(it.key()).trimmed().isEmpty(), qPrintable(it.key()));
            // Names are compared as sets since a translation may reorder its placeholders, but one
            // missing on either side would leave a value out of the text.
            QVERIFY2(placeholders(it.value()) == placeholders(ru.value(it.key())), qPrintable(it.key()));
        }
    }
};

VARNEL_TEST(TestI18n)
#include "test_i18n.moc"
