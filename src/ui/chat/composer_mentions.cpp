// SPDX-License-Identifier: GPL-3.0-or-later
#include "composer_mentions.h"

#include <algorithm>

namespace composer_mentions {

namespace {

// Finds the mention being typed at the caret, ranks the members who fit it and builds the edit
// that completes it. No state is kept between calls: queryAt yields the query, candidates filters
// with rank, and completion takes the chosen user name. Positions are QString indexes.
bool isNameLetter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// The white space of the pattern's \s: ASCII only, line breaks included.
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
}

// Expects q in lower case, as only the names are lowered here. An empty q gives everyone 0, so a
// bare "@" offers members in their given order; 9 means no match.
int rank(const UserProfile &user, const QString &q)
{
    const QString name = user.username.toLower();
    const QString display = user.displayName.toLower();
    if (name.startsWith(q))
        return 0;
    if (display.startsWith(q))
        return 1;
    if (name.contains(q) || display.contains(q))
        return 2;
    return 9;
}

} // namespace

std::optional<QString> queryAt(const QString &text, int caret)
{
    if (caret < 0 || caret > text.size())
        return std::nullopt;
    int start = caret;
    while (start > 0 && isNameLetter(text.at(start - 1))) {
        --start;
        if (caret - start > maxQueryLength)
            return std::nullopt;
    }
    const int at = start - 1;
    if (at < 0 || text.at(at) != u'@')
        return std::nullopt;
    // In "hi @bo" with the caret at 6 the query is "bo"; "a@bo" gives none, so mail addresses open
    // no list.
    if (at > 0 && !isBlank(text.at(at - 1)))
        return std::nullopt;
    return text.mid(start, caret - start);
}

QList<UserProfile> candidates(const QList<ChatMember> &members, const QString &meId, const QString &query)
{
    const QString q = query.toLower();
    QList<std::pair<int, UserProfile>> ranked;
    for (const ChatMember &member : members) {
        if (member.userId == meId || member.user.username.isEmpty())
            continue;
        const int r = rank(member.user, q);
        if (r < 9)
            ranked.append({r, member.user});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<UserProfile> result;
    for (const auto &[r, user] : std::as_const(ranked)) {
        if (result.size() == maxCandidates)
            break;
        result.append(user);
    }
    return result;
}

std::optional<Completion> completion(const QString &text, int caret, const QString &userName)
{
    caret = std::clamp(caret, 0, int(text.size()));
    // At caret 0 the start index is -1, which lastIndexOf reads as the last character, hence the
    // separate test for 0 below.
    const int at = text.lastIndexOf(u'@', caret - 1);
    if (caret == 0 || at < 0)
        return std::nullopt;
    return Completion{at, caret, u'@' + userName + u' '};
}

} // namespace composer_mentions
