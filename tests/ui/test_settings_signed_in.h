// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app_state_fixture.h"
#include "online_test_options.h"
#include "server/test_server.h"

#include "core/json.h"
#include "repo/online/online_account.h"
#include "repo/online/tokens.h"
#include "state/online_session_options.h"

#include <QCoroTask>

// A computer that an earlier run left signed in to the test server with these accounts.
struct SignedInComputer : AppStateFixture
{
    SignedInComputer()
    {
        // Set on construction, so the options are in place before any start().
        online = std::make_shared<const OnlineSessionOptions>(
            OnlineSessionOptions{testApiOptions(), testRepositoryOptions()});
    }

    // Writes what the earlier run would have left and then starts. The list must not be empty, and
    // active must be a valid index into it.
    std::unique_ptr<AppState> startWith(TestServer &server, const QList<TestAccount> &devices, int active)
    {
        Settings settings = Settings::load(dir.path());
        QList<OnlineAccount> accounts;
        for (const TestAccount &device : devices) {
            const OnlineAccount account(server.baseUrl(), device.userId, device.username, device.deviceId,
                                        device.deviceNumber);
            const Tokens tokens{device.accessToken, device.refreshToken};
            // Each account's tokens go under a name built from its own key, and each write is
            // awaited, so all are stored before start().
            QCoro::waitFor(store->write(QStringLiteral("tokens.") + account.key(), QString::fromUtf8(json::dump(tokens.toJson()))));
            accounts << account;
        }
        settings.onlineAccounts = accounts;
        // The active account is remembered by key, not by its place in the list.
        settings.activeOnlineAccount = accounts[active].key();
        settings.lastMode = QStringLiteral("online");
        // Saved before start(), so the new state finds the accounts and the online mode on disk.
        settings.save();
        return start();
    }
};
