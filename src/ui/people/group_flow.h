// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class MessengerRepository;

namespace group_flow {

// A new group: the members from the picker (none is allowed: a group of me alone), then its title
// (at most 128 characters; nothing or only spaces stops), then createGroup with the title as typed
// and the ids in pick order. Gives the new chat's id; nothing when the user stopped, when
// stillShown() turned false between the steps, or when creation failed (the snack bar says why).
QCoro::Task<std::optional<QString>> run(MessengerRepository *repository, std::function<bool()> stillShown);

} // namespace group_flow
