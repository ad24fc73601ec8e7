// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "repo/online/api_client.h"
#include "repo/online/online_repository.h"

// The product's limits and delays scaled down for tests, trusting only the test server's CA.
ApiClientOptions testApiOptions();
OnlineRepositoryOptions testRepositoryOptions();
