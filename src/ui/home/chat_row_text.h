// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"

#include <QList>
#include <QString>
#include <QVariantList>

// What a chat row shows besides the avatar: the preview's coloured pieces, the tick of my last
// message, the badges and the row menu.
namespace chat_row_text {

enum class PieceRole { base, accent, error };

struct PreviewPiece
{
    QString text;
    PieceRole role = PieceRole::base;
    bool operator==(const PreviewPiece &) const = default;
};

enum class Tick { none, clock, single, doubleCheck, doubleRead, error };

struct MenuEntry
{
    QString key;      // "pin", "archive", "mute", "read"
    QString labelKey; // a translation key
    bool operator==(const MenuEntry &) const = default;
};

// A draft first; else the last message with its "you"/member prefix and attachment label.
QList<PreviewPiece> rowPreview(const Chat &chat, const QString &meId);
Tick tickFor(const Chat &chat, const QString &meId);
// "999+" above 999; "" at 0.
QString badgeText(int64_t count);
// "99+" above 99; "" at 0.
QString railBadgeText(int64_t count);
QList<MenuEntry> menuEntries(const Chat &chat);
// The direct chat's peer name, else chatTitle.
QString rowTitle(const Chat &chat, const QString &meId);

QString pieceRoleName(PieceRole role);
QString tickName(Tick tick);
// [{text, role}] for QML.
QVariantList piecesToVariant(const QList<PreviewPiece> &pieces);
// The pieces as one StyledText line, each escaped and, unless base, in its colour.
QString styledPieces(const QList<PreviewPiece> &pieces, const QString &accentColor, const QString &errorColor);

} // namespace chat_row_text
