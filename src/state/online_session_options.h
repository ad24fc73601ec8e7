// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "repo/online/api_client.h"
#include "repo/online/online_repository.h"

// How AppState talks to servers: the TLS trust and limits of every REST client it builds
// (sign-in, sessions, the server-move check) and the delays of every session. The defaults are
// the product's; tests trust their own CA and scale the delays down.
struct OnlineSessionOptions
{
    ApiClientOptions api;
    OnlineRepositoryOptions repository;
};
