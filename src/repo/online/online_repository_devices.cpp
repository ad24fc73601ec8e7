// SPDX-License-Identifier: GPL-3.0-or-later
// The account's devices, the identities of peers' devices and the settings held by the server.
#include "repo/online/online_repository.h"

#include "core/errors.h"
#include "repo/online/api_client.h"

QCoro::Task<void> OnlineRepository::logout()
{
    try {
        co_await _api->post(QStringLiteral("/api/v1/auth/logout"));
    } catch (...) {
        // Offline, refused tokens or a closed client: the session ends locally all the same.
    }
}
