// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/time.h"
#include "security/memory_store.h"
#include "state/app_state.h"

#include <QCoroTask>
#include <QTemporaryDir>

#include <memory>

// One computer for AppState: a data folder, an in-memory secure store and a hand-moved clock
// that survive while states come and go, as they do across restarts.
struct AppStateFixture
{
    QTemporaryDir dir;
    std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
    ManualClock clock;
    // Set by online tests: the real keyring in place of the memory store, and the test
    // server's trust and delays.
    std::shared_ptr<SecureStore> keyring;
    std::shared_ptr<const OnlineSessionOptions> online;

    std::unique_ptr<AppState> make()
    {
        return std::make_unique<AppState>(AppEnvironment{
            .store = keyring ? keyring : store, .clock = &clock, .dataDir = dir.path(), .online = online});
    }
    // A state after start-up, as the program has it once its window shows.
    std::unique_ptr<AppState> start()
    {
        auto state = make();
        QCoro::waitFor(state->init());
        return state;
    }
};
