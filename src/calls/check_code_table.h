// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>

// The 64 emoji of a call's check code, in the order every client holds them: both users compare
// the result, so neither an entry nor the order may ever change. Each is one code point shown as
// emoji by default (no joiners, skin tones or flags), and each is in Noto Color Emoji.
inline constexpr std::array<char32_t, 64> checkCodeEmoji{
    U'\U0001F436', U'\U0001F431', U'\U0001F42D', U'\U0001F439', U'\U0001F430', U'\U0001F98A', U'\U0001F43B', U'\U0001F43C',
    U'\U0001F428', U'\U0001F42F', U'\U0001F981', U'\U0001F42E', U'\U0001F437', U'\U0001F438', U'\U0001F435', U'\U0001F414',
    U'\U0001F427', U'\U0001F426', U'\U0001F986', U'\U0001F989', U'\U0001F434', U'\U0001F984', U'\U0001F41D', U'\U0001F41B',
    U'\U0001F98B', U'\U0001F40C', U'\U0001F41E', U'\U0001F422', U'\U0001F40D', U'\U0001F419', U'\U0001F980', U'\U0001F420',
    U'\U0001F42C', U'\U0001F433', U'\U0001F988', U'\U0001F418', U'\U0001F335', U'\U0001F332', U'\U0001F340', U'\U0001F341',
    U'\U0001F344', U'\U0001F33B', U'\U0001F339', U'\U0001F34E', U'\U0001F34C', U'\U0001F347', U'\U0001F349', U'\U0001F352',
    U'\U0001F353', U'\U0001F34D', U'\U0001F955', U'\U0001F33D', U'\U0001F355', U'\U0001F369', U'\U0001F388', U'\U0001F381',
    U'\U000026BD', U'\U0001F3B8', U'\U0001F680', U'\U0001F6B2', U'\U000026F5', U'\U0001F511', U'\U0001F514', U'\U0001F4A1',
};
