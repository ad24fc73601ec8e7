// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

// The first place of a search query in a message text, cut from the text as written.
struct HighlightSpan
{
    QString before;
    QString match;
    QString after;

    bool operator==(const HighlightSpan &) const = default;
};

// The query trimmed and lower-cased, found in the lower-cased text; nothing for an empty query,
// no occurrence, or a place that lower-casing moved past the end of the text (U+0130 lowers to
// two code units).
std::optional<HighlightSpan> highlight(const QString &text, const QString &query);

// The prefix and the text as escaped StyledText, the match in bold and the given colour.
QString highlightStyled(const QString &prefix, const QString &text, const QString &query, const QString &matchColor);
