// SPDX-License-Identifier: GPL-3.0-or-later
#include "home_services.h"

namespace {

HomeServices installedServices;

} // namespace

namespace home_services {

void install(const HomeServices &services)
{
    installedServices = services;
}

const HomeServices &installed()
{
    return installedServices;
}

} // namespace home_services
