// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/theme/avatar_colors.h"

#include <array>

namespace {

// Gives an id its avatar colours. The id is hashed and the remainder by seven indexes both tables,
// so an id's flat colour and gradient share a position. The tables must keep equal lengths, and
// reordering one changes existing avatars.
constexpr int64_t hashModulus = int64_t(1) << 31;

constexpr std::array<QRgb, 7> flatColours = {0xFFE17076, 0xFFEDA86C, 0xFFA695E7, 0xFF7BC862,
                                             0xFF6EC9CB, 0xFF65AADD, 0xFFEE7AAE};
constexpr std::array<std::pair<QRgb, QRgb>, 7> gradients = {{
    {0xFFFF885E, 0xFFFF516A},
    {0xFFFFCD6A, 0xFFFFA85C},
    {0xFF82B1FF, 0xFF665FFF},
    {0xFFA0DE7E, 0xFF54CB68},
    {0xFF53EDD6, 0xFF28C9B7},
    {0xFF72D5FD, 0xFF2A9EF1},
    {0xFFE0A2F3, 0xFFD669ED},
}};

} // namespace

int32_t stableIdHash(const QString &id)
{
    int64_t h = 0;
    // The remainder at each step keeps the product within 64 bits and the result non-negative.
    // "ab" gives 97·31 + 98 = 3105, and 3105 % 7 is index 4. An empty id gives 0.
    for (const QChar unit : id)
        h = (h * 31 + unit.unicode()) % hashModulus;
    return int32_t(h);
}

int avatarColorIndex(const QString &id)
{
    return stableIdHash(id) % int(flatColours.size());
}

QColor avatarColor(const QString &id)
{
    return QColor::fromRgba(flatColours[size_t(avatarColorIndex(id))]);
}

std::pair<QColor, QColor> avatarGradient(const QString &id)
{
    const auto &[top, bottom] = gradients[size_t(avatarColorIndex(id))];
    return {QColor::fromRgba(top), QColor::fromRgba(bottom)};
}
