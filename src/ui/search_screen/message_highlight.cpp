// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/search_screen/message_highlight.h"

// Finds a query in a message without regard to case and renders the message with that place
// marked. For "Hello World" and " WOR " the needle is "wor", found at 6, which gives "Hello ",
// "Wor" and "ld".
std::optional<HighlightSpan> highlight(const QString &text, const QString &query)
{
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return std::nullopt;
    const qsizetype at = text.toLower().indexOf(needle);
    if (at < 0 || at + needle.size() > text.size())
        return std::nullopt;
    return HighlightSpan{text.left(at), text.mid(at, needle.size()), text.mid(at + needle.size())};
}

QString highlightStyled(const QString &prefix, const QString &text, const QString &query, const QString &matchColor)
{
    const std::optional<HighlightSpan> span = highlight(text, query);
    if (!span)
        return (prefix + text).toHtmlEscaped();
    // Each piece is escaped by itself, so only the tags written here act as markup. The colour is
    // filled in before joining, so a "%1" in the message stays as it is.
    return (prefix + span->before).toHtmlEscaped() + QStringLiteral("<b><font color=\"%1\">").arg(matchColor.toHtmlEscaped())
        + span->match.toHtmlEscaped() + QStringLiteral("</font></b>") + span->after.toHtmlEscaped();
}
