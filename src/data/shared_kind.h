// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The categories of a chat's shared content. The store picks its filter by position,
// so the order may never change.
enum class SharedKind { media, files, links, audio };
