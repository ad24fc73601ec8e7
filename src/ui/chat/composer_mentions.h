// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"

#include <QList>
#include <QString>

#include <optional>

namespace composer_mentions {

constexpr int maxQueryLength = 32;
constexpr int maxCandidates = 6;

// The letters typed after an "@" that starts the text or follows white space, when the caret
// ends them: the same as matching (?:^|\s)@([A-Za-z0-9_]{0,32})$ against the text up to the
// caret, looked at only from the caret back.
std::optional<QString> queryAt(const QString &text, int caret);

// The members to offer for the query: never me nor anyone without a user name; user names that
// start with it first, then display names that start with it, then either containing it; stable
// within a rank; at most six.
QList<UserProfile> candidates(const QList<ChatMember> &members, const QString &meId, const QString &query);

// The text with the mention before the caret completed as "@name ", and the caret after the
// space; nothing when no "@" comes before the caret.
struct Completion
{
    int start = 0;
    int end = 0;
    QString replacement;
};
std::optional<Completion> completion(const QString &text, int caret, const QString &userName);

} // namespace composer_mentions
