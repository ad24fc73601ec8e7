// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <optional>

namespace text {

// Unicode code points (a surrogate pair counts once); message limits count these.
qsizetype codePointLength(const QString &s);
// Trims Unicode white space (QChar::isSpace) at both ends.
QString trimmed(const QString &s);
// True when the whole text matches: the pattern is anchored at both ends ("$" would also
// match before a final newline).
bool matchesWhole(const QString &pattern, const QString &s);
QRegularExpression anchored(const QString &pattern,
                            QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption);
// Cuts to at most maxUnits UTF-16 units, keeping the end, never splitting a surrogate pair.
QString lastUnits(const QString &s, qsizetype maxUnits);

// Strict base64: nullopt on any character or padding outside the standard alphabet.
std::optional<QByteArray> fromBase64Strict(const QByteArray &b64);
std::optional<QByteArray> fromBase64Strict(const QString &b64);
QString toBase64(const QByteArray &bytes);

// Strict UTF-8 decoding: nullopt on invalid sequences.
std::optional<QString> fromUtf8Strict(const QByteArray &bytes);

// A new lower-case UUID v4 without braces.
QString newUuid();

} // namespace text
