// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chat/message_text.h"

#include "ui/chat/attachment_opener.h"

#include <QRegularExpression>

namespace message_text {

namespace {

// White space beyond ASCII (no-break and typographic spaces, line and paragraph separators)
// ends a link too, and so do the direction marks and overrides, which could otherwise turn a
// link's tail around on screen.
#define VARNEL_LINK_STOPS \
    "\\s\\x{00A0}\\x{1680}\\x{2000}-\\x{200F}\\x{2028}-\\x{202F}\\x{205F}\\x{2066}-\\x{2069}\\x{3000}\\x{FEFF}"
#define VARNEL_LINK \
    "(?:https?://|www\\.)[^" VARNEL_LINK_STOPS "<>\"'«»]+[^" VARNEL_LINK_STOPS "<>\"'«».,;:!?)\\]}]"

const QRegularExpression &linkExpression()
{
    static const QRegularExpression expression(QStringLiteral(VARNEL_LINK),
                                               QRegularExpression::CaseInsensitiveOption);
    return expression;
}

// \w stays ASCII, so "привет@name" is a mention and "a@name" (an address) is none.
const QRegularExpression &tokenExpression()
{
    static const QRegularExpression expression(QStringLiteral(VARNEL_LINK "|(?<![\\w@])@[A-Za-z0-9_]{3,32}"),
                                               QRegularExpression::CaseInsensitiveOption);
    return expression;
}

#undef VARNEL_LINK
#undef VARNEL_LINK_STOPS

QString withScheme(const QString &link)
{
    if (link.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        return QStringLiteral("https://") + link;
    return link;
}

QString escaped(QStringView piece)
{
    // Escaping comes first; done after the line breaks, it would turn the added <br> tags into
    // visible text.
    QString html = piece.toString().toHtmlEscaped();
    // The pair goes before the lone "\r", or "a\r\nb" would get two breaks instead of one.
    html.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    html.replace(u'\r', u'\n');
    html.replace(QLatin1String("\n"), QLatin1String("<br>"));
    return html;
}

} // namespace

QList<Span> tokenize(const QString &text)
{
    QList<Span> spans;
    // The end of the last span, so any gap before the next match becomes a plain span. "hi @bob!"
    // gives plain (0, 3), mention (3, 4) with value "bob", and plain (7, 1).
    int at = 0;
    auto matches = tokenExpression().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const int start = int(match.capturedStart());
        if (start > at)
            spans.append({Span::Kind::plain, at, start - at, {}});
        const QString token = match.captured();
        if (token.startsWith(u'@'))
            spans.append({Span::Kind::mention, start, int(token.size()), token.mid(1)});
        else
            spans.append({Span::Kind::link, start, int(token.size()), token});
        at = start + int(token.size());
    }
    if (at < text.size())
        spans.append({Span::Kind::plain, at, int(text.size()) - at, {}});
    return spans;
}

std::optional<QString> firstUrl(const QString &text)
{
    const QRegularExpressionMatch match = linkExpression().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return withScheme(match.captured());
}

std::optional<QUrl> urlToOpen(const QString &link)
{
    const QUrl url(withScheme(link.trimmed()));
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        // A web URL without a host leads nowhere.
        if (url.host().isEmpty())
            return std::nullopt;
        return url;
    }
    // A mailto URL keeps its address in the path, not the host.
    if (scheme == QLatin1String("mailto") && !url.path().isEmpty())
        return url;
    // Other schemes, such as file or javascript, end here and are not opened.
    return std::nullopt;
}

QString toRichText(const QString &text, const Style &style)
{
    const QString colour = style.linkColor.name(QColor::HexRgb);
    // The link colour at alpha 120 of 255, so the line is fainter than the text. HexArgb puts
    // alpha first: "#78rrggbb".
    const QString underline = QColor(style.linkColor.red(), style.linkColor.green(), style.linkColor.blue(), 120)
                                  .name(QColor::HexArgb);
    QString html = QStringLiteral("<div style=\"white-space: pre-wrap; line-height: 130%\">");
    const QList<Span> spans = tokenize(text);
    // The index counts plain spans too, and tokenAt relies on the same count: in "hi @bob" the
    // mention is "tok:1".
    for (qsizetype i = 0; i < spans.size(); ++i) {
        const Span &span = spans.at(i);
        const QString piece = escaped(QStringView(text).mid(span.start, span.length));
        switch (span.kind) {
        case Span::Kind::plain:
            html += piece;
            break;
        case Span::Kind::link:
            // Colour, underline and piece go into one arg() call, which fills them in a single
            // pass. Chained calls would replace a "%4" written in the message itself.
            html += QStringLiteral("<a href=\"tok:%1\" style=\"color: %2; text-decoration: underline; "
                                   "text-decoration-color: %3\">%4</a>")
                        .arg(i).arg(colour, underline, piece);
            break;
        case Span::Kind::mention:
            html += QStringLiteral("<a href=\"tok:%1\" style=\"color: %2; text-decoration: none; "
                                   "font-weight: 500\">%3</a>")
                        .arg(i).arg(colour, piece);
            break;
        }
    }
    html += QStringLiteral("</div>");
    return html;
}

std::optional<Span> tokenAt(const QString &text, const QString &href)
{
    if (!href.startsWith(QLatin1String("tok:")))
        return std::nullopt;
    // toInt() returns 0 on failure, which is also a valid index, so the flag has to tell them
    // apart.
    bool ok = false;
    const int index = href.mid(4).toInt(&ok);
    if (!ok)
        return std::nullopt;
    // Cuts the text again instead of keeping spans, so the caller must pass the same text that
    // toRichText got; with another text the index may name a different token.
    const QList<Span> spans = tokenize(text);
    if (index < 0 || index >= spans.size() || spans.at(index).kind == Span::Kind::plain)
        return std::nullopt;
    return spans.at(index);
}

} // namespace message_text

QString MessageText::richText(const QString &text, const QColor &linkColor) const
{
    return message_text::toRichText(text, {.linkColor = linkColor});
}

QString MessageText::firstUrl(const QString &text) const
{
    return message_text::firstUrl(text).value_or(QString());
}

QVariantMap MessageText::token(const QString &text, const QString &href) const
{
    const auto span = message_text::tokenAt(text, href);
    if (!span)
        return {};
    const bool mention = span->kind == message_text::Span::Kind::mention;
    return {{QStringLiteral("kind"), mention ? QStringLiteral("mention") : QStringLiteral("link")},
            {QStringLiteral("value"), span->value}};
}

bool MessageText::openUrl(const QString &link) const
{
    // The system handler gets only what urlToOpen let through, never the raw text.
    const auto url = message_text::urlToOpen(link);
    if (!url)
        return false;
    return system_open::open(*url);
}
