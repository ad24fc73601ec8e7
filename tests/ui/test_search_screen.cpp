// SPDX-License-Identifier: GPL-3.0-or-later
#include "local_chats_fixture.h"
#include "search_screen_repository.h"
#include "test_registry.h"

#include "i18n.h"
#include "ui/search_screen/message_highlight.h"
#include "ui/search_screen/message_search_state.h"

#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(std::optional<HighlightSpan>)

namespace {

QStringList column(const QVariantList &rows, const QString &key)
{
    QStringList values;
    for (const QVariant &row : rows)
        values << row.toMap().value(key).toString();
    return values;
}

} // namespace

// The first place of a query in a message, cut from the message's own letters.
class TestMessageHighlight : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void spans_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<std::optional<HighlightSpan>>("expected");
        const std::optional<HighlightSpan> none;
        QTest::newRow("empty query") << u"hello"_s << QString() << none;
        QTest::newRow("blank query") << u"hello"_s << u"   "_s << none;
        QTest::newRow("no occurrence") << u"hello"_s << u"xyz"_s << none;
        QTest::newRow("case differs: the text's letters") << u"say ABC now"_s << u"abc"_s
                                                          << std::optional(HighlightSpan{u"say "_s, u"ABC"_s, u" now"_s});
        QTest::newRow("query trimmed, first occurrence") << u"ab ab"_s << u" AB "_s
                                                         << std::optional(HighlightSpan{QString(), u"ab"_s, u" ab"_s});
        QTest::newRow("match at the end") << u"abc"_s << u"bc"_s
                                          << std::optional(HighlightSpan{u"a"_s, u"bc"_s, QString()});
        QTest::newRow("the whole text") << u"Hi"_s << u"hi"_s << std::optional(HighlightSpan{QString(), u"Hi"_s, QString()});
        QTest::newRow("query longer than the text") << u"ab"_s << u"abc"_s << none;
        // U+0130 lowers to "i" and a combining dot: the place found lies past the text's end.
        QTest::newRow("İ lowered is longer") << u"aİ"_s << u"i\u0307"_s << none;
        QTest::newRow("İ before a match at the end") << u"İb"_s << u"b"_s << none;
    }
    void spans()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(std::optional<HighlightSpan>, expected);
        // The U+0130 rows need lower-casing that lengthens the text, or they check nothing.
        if (text.contains(QChar(0x130)))
            QCOMPARE(text.toLower().size(), text.size() + 1);
        QCOMPARE(highlight(text, query), expected);
    }

    // Names and messages are outside text: markup in them is shown, not obeyed.
    void styledTextEscapesOutsideText_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expected");
        QTest::newRow("match") << u"<b>Eve</b>: "_s << u"a<i>b & c"_s << u"<I>"_s
                               << u"&lt;b&gt;Eve&lt;/b&gt;: a<b><font color=\"#123456\">&lt;i&gt;</font></b>b &amp; c"_s;
        QTest::newRow("no match") << u": "_s << u"<img src=x>"_s << u"zzz"_s << u": &lt;img src=x&gt;"_s;
    }
    void styledTextEscapesOutsideText()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(QString, expected);
        QCOMPARE(highlightStyled(prefix, text, query, u"#123456"_s), expected);
    }
};

// The search over the stored messages: when runs start, which run shows its results, what the
// page shows meanwhile, and the chat and sender look-ups behind each row.
class TestMessageSearchState : public QObject
{
    Q_OBJECT

    LocalChatsFixture _f;
    std::unique_ptr<SearchScreenRepository> _repo;
    QString _withBoris, _team;

    std::unique_ptr<MessageSearchState> make(const QString &initialQuery = {})
    {
        auto state = std::make_unique<MessageSearchState>();
        state->setTimers(_f.timers);
        state->setClock(_f.fixture.clock);
        state->setMatchColor(u"#ff0000"_s);
        state->setInitialQuery(initialQuery);
        state->setRepository(_repo.get());
        state->start();
        return state;
    }
    void type(MessageSearchState &state, const QString &text, int waitMs = MessageSearchState::debounceMs)
    {
        state.textEdited(text);
        _f.timers.advance(waitMs);
    }

private Q_SLOTS:
    void init()
    {
        _f.start();
        _repo = std::make_unique<SearchScreenRepository>(*_f.state->local(), _f.alice.id);
        _withBoris = _f.asAlice->openDirectSync(_f.boris.id).id;
        _team = _f.asAlice->createGroupSync(u"Team"_s, {_f.boris.id, _f.vika.id}).id;
        _f.send(*_f.asBoris, _withBoris, {u"xABCx from boris"_s});
        _f.send(*_f.asVika, _team, {u"abc in the team"_s, u"nothing here"_s});
        _f.send(*_f.asAlice, _team, {u"my own ab"_s});
    }
    void cleanup()
    {
        _repo.reset();
        _f.stop();
    }

    void initialQueryDecidesTheFirstRun_data()
    {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QStringList>("queries");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("emptyTitle");
        QTest::newRow("empty: no run") << QString() << QStringList() << u"empty"_s << u"type_to_search"_s;
        QTest::newRow("spaces only: no run") << u"   "_s << QStringList() << u"empty"_s << u"type_to_search"_s;
        QTest::newRow("text: one run, untrimmed") << u" abc "_s << QStringList{u" abc "_s} << u"list"_s << u"nothing_found"_s;
    }
    void initialQueryDecidesTheFirstRun()
    {
        QFETCH(QString, initial);
        QFETCH(QStringList, queries);
        QFETCH(QString, body);
        QFETCH(QString, emptyTitle);
        auto state = make(initial);
        QTRY_VERIFY(!state->loading());
        QCOMPARE(_repo->queries, queries);
        QCOMPARE(state->bodyKind(), body);
        QCOMPARE(state->emptyTitleKey(), emptyTitle);
        QCOMPARE(state->query(), queries.isEmpty() ? QString() : initial);
    }

    // Each keystroke restarts the 250 ms; the field's text goes as typed, an empty one too.
    void typingRunsAfterTheLastKeystroke()
    {
        auto state = make();
        type(*state, u"a"_s, 200);
        type(*state, u"ab"_s, MessageSearchState::debounceMs - 1);
        QVERIFY(_repo->queries.isEmpty());
        _f.timers.advance(1);
        QCOMPARE(_repo->queries, QStringList{u"ab"_s});
        QTRY_VERIFY(!state->loading());
        QCOMPARE(column(state->rows(), u"text"_s), (QStringList{u"my own ab"_s, u"abc in the team"_s, u"xABCx from boris"_s}));

        type(*state, u"  "_s);
        QTRY_VERIFY(!state->loading());
        QCOMPARE(state->bodyKind(), u"empty"_s);
        QCOMPARE(state->emptyTitleKey(), u"nothing_found"_s);

        type(*state, QString());
        QCOMPARE(_repo->queries, (QStringList{u"ab"_s, u"  "_s, QString()}));
        QTRY_VERIFY(!state->loading());
        QCOMPARE(state->emptyTitleKey(), u"type_to_search"_s);
    }

    // "ab" answers after "abc": its results are dropped and the rows stay those of "abc", whose
    // letters the bold part shows as the preview writes them.
    void aSlowOlderRunNeverReplacesANewerOne()
    {
        auto state = make();
        _repo->hold(u"ab"_s);
        type(*state, u"ab"_s, 300);
        QVERIFY(state->loading());
        QCOMPARE(state->bodyKind(), u"loading"_s);
        type(*state, u"abc"_s, 300);
        QTRY_VERIFY(!state->loading());
        const QStringList abcTexts = column(state->rows(), u"text"_s);
        QCOMPARE(abcTexts, (QStringList{u"abc in the team"_s, u"xABCx from boris"_s}));

        _repo->release(u"ab"_s);
        QCoreApplication::processEvents();
        QCOMPARE(state->query(), u"abc"_s);
        QVERIFY(!state->loading());
        QCOMPARE(column(state->rows(), u"text"_s), abcTexts);
        QVERIFY(column(state->rows(), u"styled"_s)
                    .contains(u"Boris: x<b><font color=\"#ff0000\">ABC</font></b>x from boris"_s));
    }

    // While a newer run is under way the old rows stay, already highlighting the newer query;
    // a failing run that is still the latest stops the spinner and keeps them.
    void rowsStayDuringANewerRunAndAfterItsFailure()
    {
        auto state = make();
        type(*state, u"abc"_s);
        QTRY_VERIFY(!state->loading());
        _repo->hold(u"from"_s);
        _repo->failing.insert(u"from"_s);
        type(*state, u"from"_s);
        QVERIFY(state->loading());
        QCOMPARE(state->bodyKind(), u"list"_s);
        QVERIFY(column(state->rows(), u"styled"_s)
                    .contains(u"Boris: xABCx <b><font color=\"#ff0000\">from</font></b> boris"_s));
        _repo->release(u"from"_s);
        QTRY_VERIFY(!state->loading());
        QCOMPARE(column(state->rows(), u"text"_s).size(), 2);

        // An overtaken failure leaves the newer run's spinner alone.
        _repo->hold(u"team"_s);
        _repo->failing.insert(u"team"_s);
        type(*state, u"team"_s);
        _repo->hold(u"own"_s);
        type(*state, u"own"_s);
        _repo->release(u"team"_s);
        QCoreApplication::processEvents();
        QVERIFY(state->loading());
        _repo->release(u"own"_s);
        QTRY_VERIFY(!state->loading());
        QCOMPARE(column(state->rows(), u"text"_s), QStringList{u"my own ab"_s});
    }

    // Rows: the chat's avatar and title when the chat is known, the sender's name before the
    // text (": " alone for an unknown sender), the time; a look-up that found nothing is asked
    // again by the next run, one that found something is not.
    void rowsFromTheLookUpsWithRetryOfTheMissing()
    {
        _repo->hiddenChats.insert(_withBoris);
        _repo->hiddenUsers.insert(_f.boris.id);
        auto state = make();
        type(*state, u"boris"_s);
        QTRY_VERIFY(!state->loading());
        QVariantMap row = state->rows().value(0).toMap();
        QCOMPARE(row.value(u"chatId"_s).toString(), _withBoris);
        QVERIFY(!row.value(u"hasChat"_s).toBool());
        QCOMPARE(row.value(u"title"_s).toString(), QString());
        QCOMPARE(row.value(u"prefix"_s).toString(), u": "_s);
        QVERIFY(!row.value(u"messageId"_s).toString().isEmpty());
        QVERIFY(!row.value(u"time"_s).toString().isEmpty());

        _repo->hiddenChats.clear();
        _repo->hiddenUsers.clear();
        type(*state, u"abc"_s);
        QTRY_VERIFY(!state->loading());
        type(*state, u"abc "_s);
        QTRY_VERIFY(!state->loading());
        QCOMPARE(_repo->chatLookups.count(_withBoris), 2);
        QCOMPARE(_repo->chatLookups.count(_team), 1);
        QCOMPARE(_repo->userLookups.count(_f.boris.id), 2);
        QCOMPARE(_repo->userLookups.count(_f.vika.id), 1);
        const QVariantList rows = state->rows();
        QCOMPARE(column(rows, u"title"_s), (QStringList{u"Team"_s, u"Boris"_s}));
        QCOMPARE(column(rows, u"prefix"_s), (QStringList{u"Vika: "_s, u"Boris: "_s}));
        QCOMPARE(rows.value(0).toMap().value(u"avatar"_s).value<ChatAvatar>(),
                 chatAvatar(*QCoro::waitFor(_repo->getChat(_team)), _f.alice.id));
    }

    // A run that is under way when the page goes finishes without touching it.
    void aRunOutlivesItsPage()
    {
        auto state = make();
        _repo->hold(u"abc"_s);
        type(*state, u"abc"_s);
        state.reset();
        _repo->release(u"abc"_s);
        QCoreApplication::processEvents();
        QCOMPARE(_repo->queries, QStringList{u"abc"_s});
    }
};

VARNEL_TEST(TestMessageHighlight)
VARNEL_TEST(TestMessageSearchState)
#include "test_search_screen.moc"
