// SPDX-License-Identifier: GPL-3.0-or-later
#include "online_test_options.h"

#include "server/test_server.h"

using namespace std::chrono_literals;

// Builds client options that accept the test server's certificate and wait seconds or less, so a
// test of a timeout, retry or reconnect ends soon.
ApiClientOptions testApiOptions()
{
    ApiClientOptions options;
    options.tls = TestServer::clientSslConfiguration();
    options.timeouts.json = 5s;
    options.timeouts.fileHead = 5s;
    options.timeouts.fileGap = 2s;
    options.timeouts.download = 5s;
    return options;
}

OnlineRepositoryOptions testRepositoryOptions()
{
    OnlineRepositoryOptions options;
    options.realtime.tls = TestServer::clientSslConfiguration();
    options.realtime.backoffUnit = 20ms;
    options.realtime.closeTimeout = 200ms;
    // A constant in place of a random draw makes the realtime delays the same in each run.
    options.realtime.random = [](int) { return 0; };
    options.bootstrapRetry = 150ms;
    options.flushRetry = 150ms;
    options.deliveredDelay = 60ms;
    return options;
}
