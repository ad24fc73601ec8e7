// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "online_computer.h"

#include <QTest>

#include <memory>

// One application state signed in to the test server as alice, its secrets in the real keyring,
// with a clean update manifest (none) before each case.
struct SignedInApp
{
    TestServer server;
    OnlineComputer computer;
    std::unique_ptr<AppState> state;

    static bool keyringMissing() { return qEnvironmentVariableIsEmpty("VARNEL_KEYRING_HOME"); }

    void signIn()
    {
        state = computer.start();
        server.createAccount(QStringLiteral("alice"));
        QCOMPARE(::signIn(*state, server, QStringLiteral("alice")), QStringLiteral("done"));
    }

    void reset()
    {
        server.clearFaults();
        server.clearRequests();
        server.setUpdateManifest(nullptr);
    }
};
