// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"

// Whether a chat row would show anything different: the fields the row, its menu and the
// filters read. A reload compares every listed chat this way, so it stays cheap.
bool sameChatRow(const Chat &a, const Chat &b);
// Whether the chat's place in the repository's order could have moved.
bool sameChatOrder(const Chat &a, const Chat &b);
