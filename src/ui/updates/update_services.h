// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "updates/updater.h"

#include <memory>

// The window's updater and the way the program ends once an installer runs; the program (or a
// test) installs both before the first view is created.
struct UpdateServices
{
    std::shared_ptr<Updater> updater;
    Updater::Quit quit;
};

namespace update_services {

void install(UpdateServices services);
// Without an installed updater: one of the real kind whose quit does nothing.
const UpdateServices &get();

} // namespace update_services
