// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// Hostile JSON for the readers of outside input: nesting far past any sound limit, which
// crashes a reader that copies what it parsed.
namespace deep_json {

inline constexpr int hostileDepth = 100'000;

// `depth` arrays inside each other, or objects each holding the next under "d".
inline QByteArray nested(int depth, bool objects)
{
    if (objects)
        return QByteArray("{\"d\":").repeated(depth) + '1' + QByteArray("}").repeated(depth);
    return QByteArray("[").repeated(depth) + QByteArray("]").repeated(depth);
}

// The object {members} with a member "deep", nested hostileDepth arrays or objects, put first
// and then last: four data rows, handed to addRow(name, text) with the name after `reader`.
template <typename AddRow>
void addHostileRows(const QString &reader, const QByteArray &members, AddRow addRow)
{
    for (const bool objects : {false, true}) {
        const QByteArray deep = "\"deep\":" + nested(hostileDepth, objects);
        const QString kind = reader + (objects ? QStringLiteral(": deep objects ") : QStringLiteral(": deep arrays "));
        const QByteArray separator = members.isEmpty() ? QByteArray() : QByteArray(",");
        addRow(kind + QStringLiteral("first"), '{' + deep + separator + members + '}');
        addRow(kind + QStringLiteral("last"), '{' + members + separator + deep + '}');
    }
}

} // namespace deep_json
