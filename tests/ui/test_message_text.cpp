// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_registry.h"

#include "ui/chat/attachment_opener.h"
#include "ui/chat/message_text.h"

#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

using namespace Qt::StringLiterals;
using message_text::Span;

namespace {

// "link:WWW.Example.com" / "mention:abc" / "plain:text" for each span, to compare in one go.
QStringList describe(const QString &text, const QList<Span> &spans)
{
    // Plain spans are shown by the text they cover, links and mentions by their value. A wrong
    // value is therefore caught here, while wrong positions are caught by the coverage check in
    // cutsTextIntoSpans.
    QStringList out;
    for (const Span &span : spans) {
        const QString piece = text.mid(span.start, span.length);
        switch (span.kind) {
        case Span::Kind::plain: out << u"plain:"_s + piece; break;
        case Span::Kind::link: out << u"link:"_s + span.value; break;
        case Span::Kind::mention: out << u"mention:"_s + span.value; break;
        }
    }
    return out;
}

// A run of characters with one format, reduced to what the rich text test looks at: its text, its
// link target and whether it is bold.
struct Fragment
{
    QString text;
    QString href;
    bool bold = false;
};

// The document a read-only rich text item would build from the markup.
QList<Fragment> fragmentsOf(const QString &html, QTextDocument &document)
{
    document.setHtml(html);
    QList<Fragment> fragments;
    // Fragments hold the text inside a block and not the break between blocks. Line breaks in a
    // message must therefore come as breaks within a block to show up in the joined text.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid())
                fragments.append({fragment.text(), fragment.charFormat().anchorHref(),
                                  fragment.charFormat().fontWeight() >= QFont::Bold});
        }
    }
    return fragments;
}

} // namespace

// Message text: links and mentions found by the expressions, what a link may open, and rich
// text that shows a peer's text exactly as typed, whatever markup it holds.
class TestMessageText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cutsTextIntoSpans_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("spans");
        // The www prefix matches in either case and the value keeps its spelling. The full stop
        // belongs to the sentence, so it becomes a plain span of its own.
        QTest::newRow("capital www, trailing dot")
            << u"see WWW.Example.com."_s << QStringList{u"plain:see "_s, u"link:WWW.Example.com"_s, u"plain:."_s};
        // Closing brackets and punctuation after a link are cut off in the same way, while the
        // dots and slashes inside it stay.
        QTest::newRow("trailing comma, paren, bang")
            << u"(https://a.io/x), https://b.io!"_s
            << QStringList{u"plain:("_s, u"link:https://a.io/x"_s, u"plain:), "_s, u"link:https://b.io"_s, u"plain:!"_s};
        // The path may hold letters beyond ASCII, yet the closing guillemet still ends the link.
        QTest::newRow("inside guillemets")
            << u"«https://a.io/путь»"_s << QStringList{u"plain:«"_s, u"link:https://a.io/путь"_s, u"plain:»"_s};
        QTest::newRow("inside quotes")
            << u"\"http://a.io\" 'www.b.io'"_s
            << QStringList{u"plain:\""_s, u"link:http://a.io"_s, u"plain:\" '"_s, u"link:www.b.io"_s, u"plain:'"_s};
        QTest::newRow("too short after www") << u"www.x"_s << QStringList{u"plain:www.x"_s};
        // A name needs at least three characters, as "abc" in the rows below would have.
        QTest::newRow("two letters is no mention") << u"@ab"_s << QStringList{u"plain:@ab"_s};
        // A longer run is not refused: the first 32 characters make the mention and the 33rd is
        // left as plain text.
        QTest::newRow("33 letters take 32")
            << u"@"_s + QString(33, u'a') << QStringList{u"mention:"_s + QString(32, u'a'), u"plain:a"_s};
        // An @ that follows a Latin letter, a digit, an underscore or another @ starts no mention,
        // which keeps mail addresses whole.
        QTest::newRow("address is no mention") << u"a@bcd"_s << QStringList{u"plain:a@bcd"_s};
        QTest::newRow("digit or underscore before") << u"1@abc _@abc"_s << QStringList{u"plain:1@abc _@abc"_s};
        QTest::newRow("double at") << u"@@abc"_s << QStringList{u"plain:@@abc"_s};
        // A Cyrillic letter before the @ does not block the mention, unlike the Latin one above.
        QTest::newRow("Cyrillic before at") << u"привет@user"_s << QStringList{u"plain:привет"_s, u"mention:user"_s};
        QTest::newRow("no-break space ends a link")
            << u"https://a.io/x\u00a0next"_s << QStringList{u"link:https://a.io/x"_s, u"plain:\u00a0next"_s};
        // This character makes what follows read right to left, so "gpj.exe" would appear as
        // "exe.jpg". Ending the link before it keeps such text out of the address.
        QTest::newRow("direction override ends a link")
            << u"https://a.io/\u202egpj.exe"_s << QStringList{u"link:https://a.io/"_s, u"plain:\u202egpj.exe"_s};
        QTest::newRow("mention and link together")
            << u"@anna look https://x.org/a?b=1&c=2"_s
            << QStringList{u"mention:anna"_s, u"plain: look "_s, u"link:https://x.org/a?b=1&c=2"_s};
        QTest::newRow("javascript is plain") << u"javascript:alert(1)"_s << QStringList{u"plain:javascript:alert(1)"_s};
        // Empty text gives no spans at all, rather than one plain span of length zero.
        QTest::newRow("empty") << QString() << QStringList{};
    }
    void cutsTextIntoSpans()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, spans);
        const QList<Span> found = message_text::tokenize(text);
        QCOMPARE(describe(text, found), spans);
        // The spans cover the text without gaps.
        int at = 0;
        for (const Span &span : found) {
            QCOMPARE(span.start, at);
            at += span.length;
        }
        QCOMPARE(at, text.size());
    }

    void findsTheFirstLink_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("url"); // "" for none
        // firstUrl returns an address that can be opened, so it adds the scheme; the span's value
        // in the test above stays as typed.
        QTest::newRow("bare www gets https") << u"go to www.a.bc now"_s << u"https://www.a.bc"_s;
        QTest::newRow("capital WWW gets https") << u"WWW.Example.com."_s << u"https://WWW.Example.com"_s;
        QTest::newRow("first of two") << u"http://one.io and https://two.io"_s << u"http://one.io"_s;
        QTest::newRow("mention only") << u"@someone"_s << QString();
        QTest::newRow("nothing") << u"plain words"_s << QString();
    }
    void findsTheFirstLink()
    {
        QFETCH(QString, text);
        QFETCH(QString, url);
        // firstUrl returns an optional. value_or turns "none" into the empty string that the rows
        // use for it.
        QCOMPARE(message_text::firstUrl(text).value_or(QString()), url);
    }

    void opensOnlyWebAndMailLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("opened"); // "" for nothing opened
        QTest::newRow("https") << u"https://a.io/x?y=1"_s << u"https://a.io/x?y=1"_s;
        QTest::newRow("http") << u"http://a.io"_s << u"http://a.io"_s;
        QTest::newRow("www gets https") << u"www.a.bc"_s << u"https://www.a.bc"_s;
        QTest::newRow("mailto") << u"mailto:anna@example.org"_s << u"mailto:anna@example.org"_s;
        QTest::newRow("javascript") << u"javascript:alert(1)"_s << QString();
        // A scheme off the short list of http, https and mailto is refused, even when the link is
        // well formed like this one.
        QTest::newRow("file") << u"file:///etc/passwd"_s << QString();
        QTest::newRow("ftp") << u"ftp://a.io/f"_s << QString();
        QTest::newRow("data") << u"data:text/html,<b>x</b>"_s << QString();
        // An accepted scheme is not enough by itself: without a host, or without an address after
        // mailto, there is nothing to open.
        QTest::newRow("scheme only") << u"https://"_s << QString();
        QTest::newRow("empty mailto") << u"mailto:"_s << QString();
        QTest::newRow("not a url") << u"::::"_s << QString();
    }
    void opensOnlyWebAndMailLinks()
    {
        QFETCH(QString, link);
        QFETCH(QString, opened);
        QList<QUrl> asked;
        // Takes the place of the system's opener, so no browser starts and the requested addresses
        // can be examined. Returning true reports the opening as done.
        system_open::setHandler([&](const QUrl &url) {
            asked.append(url);
            return true;
        });
        const bool result = MessageText().openUrl(link);
        // Reset before the checks, because a failing QCOMPARE returns early and the handler holds
        // a reference to the local `asked`.
        system_open::setHandler({});
        QCOMPARE(result, !opened.isEmpty());
        // A refused link must not reach the opener at all; returning false after asking would not
        // do.
        QCOMPARE(asked.size(), opened.isEmpty() ? 0 : 1);
        if (!opened.isEmpty())
            QCOMPARE(asked.first().toString(), opened);
    }

    void richTextShowsHostileTextAsTyped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("links"); // hrefs of the anchors, in order
        QTest::newRow("bold tag") << u"<b>bold</b> & <i>x</i>"_s << QStringList{};
        // Typed entities have to be escaped once more: "&amp;" must show as those five characters
        // and not as a single "&".
        QTest::newRow("entity stays literal") << u"&amp; &lt;b&gt; &#60;"_s << QStringList{};
        // A URL inside markup is a link of ours like any other, shown with the markup around it.
        QTest::newRow("anchor markup") << u"<a href=\"https://evil.io\">click</a>"_s << QStringList{u"tok:1"_s};
        // The https address follows the plain piece `<img src="`, so it is token 1. The file
        // address is no link and stays in the plain text.
        QTest::newRow("image markup") << u"<img src=\"https://track.io/p.png\"> <img src=file:///etc/x>"_s
                                      << QStringList{u"tok:1"_s};
        QTest::newRow("style and script") << u"<style>*{color:red}</style><script>alert(1)</script>"_s
                                          << QStringList{};
        QTest::newRow("javascript link text") << u"javascript:alert(document.cookie)"_s << QStringList{};
        // The link ends at the quote, so the quote lands in the plain piece after it and cannot
        // close the href attribute.
        QTest::newRow("quote breaking out of href")
            << u"https://a.io/\"onclick=\"x"_s << QStringList{u"tok:0"_s};
        QTest::newRow("link with ampersand") << u"see https://a.io/?a=1&b=<2>"_s << QStringList{u"tok:1"_s};
        // Plain pieces take numbers too: the opening marks and word are 0, the mention 1, the
        // piece between 2 and the link 3.
        QTest::newRow("right-to-left marks") << u"\u202bשלום\u202c @dana \u200fhttps://a.io\u200e"_s
                                             << QStringList{u"tok:1"_s, u"tok:3"_s};
        QTest::newRow("very long word") << QString(5000, u'W') << QStringList{};
        QTest::newRow("emoji and joiners") << u"👩‍👩‍👧 ❤️‍🔥 🇺🇦 @emoji_fan"_s << QStringList{u"tok:1"_s};
        // HTML folds runs of blanks into one, so the indent and the three spaces come through only
        // if the markup preserves them.
        QTest::newRow("lines and blanks") << u"one\n  two\r\nthree   four"_s << QStringList{};
    }
    void richTextShowsHostileTextAsTyped()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, links);
        const QString html = message_text::toRichText(text, {.linkColor = QColor(0x33, 0x90, 0xec)});
        QTextDocument document;
        const QList<Fragment> fragments = fragmentsOf(html, document);
        QString shown;
        QStringList hrefs;
        for (const Fragment &f : fragments) {
            shown += f.text;
            // The renderer adds no bold of its own, so a bold fragment would mean that a typed tag
            // had been read as markup.
            QVERIFY2(!f.bold, qPrintable(f.text));
            // One anchor can be split into several fragments, for example where the font changes.
            // Repeats in a row are counted as one link.
            if (!f.href.isEmpty() && (hrefs.isEmpty() || hrefs.last() != f.href))
                hrefs << f.href;
        }
        // Line breaks come back as line or paragraph separators; everything else as typed.
        QString expected = text;
        // The pair \r\n is a single line break on screen, so it is compared as one.
        expected.replace(u"\r\n"_s, u"\n"_s);
        shown.replace(QChar::LineSeparator, u'\n');
        shown.replace(QChar::ParagraphSeparator, u'\n');
        // Joined again, the fragments must give the typed text, tags included. A tag that had been
        // parsed would be missing here.
        QCOMPARE(shown, expected);
        QCOMPARE(hrefs, links);
        // Nothing the document would fetch.
        QVERIFY(!html.contains(u"<img"_s, Qt::CaseInsensitive));
        QVERIFY(!html.contains(u"<script"_s, Qt::CaseInsensitive));
        // Anchors carry a token number instead of the address, so typed text does not end up
        // inside an href.
        QVERIFY(!html.contains(u"href=\"http"_s, Qt::CaseInsensitive));
    }

    void spanTargetsNameTheTextsOwnTokens()
    {
        // Cut into "hi ", the mention, ", see ", the link and the final ".", numbered 0 to 4. The
        // two anchors are therefore 1 and 3.
        const QString text = u"hi @anna, see https://a.io/x."_s;
        const QString html = message_text::toRichText(text, {.linkColor = Qt::blue});
        QVERIFY(html.contains(u"href=\"tok:1\""_s));
        QVERIFY(html.contains(u"href=\"tok:3\""_s));
        // token receives the text together with the target. A number has meaning only for the text
        // it was made from, so callers must pass that same text.
        const MessageText helper;
        QCOMPARE(helper.token(text, u"tok:1"_s),
                 (QVariantMap{{u"kind"_s, u"mention"_s}, {u"value"_s, u"anna"_s}}));
        // The value comes without the full stop that ends the sentence, just as tokenize cuts it.
        QCOMPARE(helper.token(text, u"tok:3"_s),
                 (QVariantMap{{u"kind"_s, u"link"_s}, {u"value"_s, u"https://a.io/x"_s}}));
        // Plain pieces, numbers out of range and foreign targets name nothing.
        for (const QString &href : {u"tok:0"_s, u"tok:2"_s, u"tok:9"_s, u"tok:-1"_s, u"tok:x"_s,
                                    u"https://a.io/x"_s, QString()})
            QVERIFY2(helper.token(text, href).isEmpty(), qPrintable(href));
    }
};

VARNEL_TEST(TestMessageText)
#include "test_message_text.moc"
