// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/updates/update_services.h"

namespace update_services {

namespace {

QCoro::Task<void> stayRunning()
{
    co_return;
}

UpdateServices &installed()
{
    // Built on first use, so it does not depend on the order in which other statics are
    // initialised.
    static UpdateServices services;
    return services;
}

} // namespace

void install(UpdateServices services)
{
    installed() = std::move(services);
}

const UpdateServices &get()
{
    UpdateServices &services = installed();
    // Each part gets its default separately, and the default is stored: later calls return the
    // same Updater.
    if (!services.updater)
        services.updater = std::make_shared<Updater>();
    if (!services.quit)
        services.quit = [] { return stayRunning(); };
    return services;
}

} // namespace update_services
