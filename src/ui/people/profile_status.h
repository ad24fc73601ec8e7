// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace profile_status {

// The line under a profile's name: the mode for my own, "local_chat" for another local profile,
// the presence of another user online, "e2ee_on" while none is known.
QString line(bool own, bool online, const std::optional<Presence> &presence, const QDateTime &now);

} // namespace profile_status
