// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app_state_fixture.h"
#include "async_test.h"
#include "core/json.h"
#include "core/text.h"
#include "online_test_options.h"
#include "repo/online/tokens.h"
#include "security/keychain_store.h"
#include "server/test_server.h"
#include "state/online_session_options.h"

#include <QTest>

#include <memory>

// The real keyring, with a record of the reads and writes asked for; the answers for chosen
// entries are held back until release is opened.
class ObservedStore : public SecureStore, public std::enable_shared_from_this<ObservedStore>
{
public:
    QStringList readsStarted;
    QStringList held;
    QStringList writesStarted;
    QStringList heldWrites;
    Gate release = makeGate();

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        // A read may outlive the test that started it.
        const std::shared_ptr<ObservedStore> keep = shared_from_this();
        readsStarted << key;
        std::optional<QString> value = co_await _keyring.read(key);
        if (held.contains(key)) {
            const Gate gate = release;
            co_await gate->ready();
        }
        co_return value;
    }
    QCoro::Task<void> write(QString key, QString value) override
    {
        const std::shared_ptr<ObservedStore> keep = shared_from_this();
        writesStarted << key;
        co_await _keyring.write(key, value);
        if (heldWrites.contains(key)) {
            const Gate gate = release;
            co_await gate->ready();
        }
    }
    QCoro::Task<void> remove(QString key) override { return _keyring.remove(key); }

private:
    // A service of its own per computer keeps the cases apart inside one keyring.
    KeychainStore _keyring{QStringLiteral("varnel-test-") + text::newUuid()};
};

// One computer that talks to the test server, its secrets in the real keyring.
struct OnlineComputer : AppStateFixture
{
    std::shared_ptr<ObservedStore> secrets = std::make_shared<ObservedStore>();

    OnlineComputer()
    {
        keyring = secrets;
        online = std::make_shared<const OnlineSessionOptions>(
            OnlineSessionOptions{testApiOptions(), testRepositoryOptions()});
    }

    std::optional<QString> secret(const QString &key) { return QCoro::waitFor(secrets->read(key)); }
    Settings onDisk() const { return Settings::load(dir.path()); }

    // What an earlier run left: the accounts signed in, their tokens kept, one of them active.
    QList<OnlineAccount> remember(TestServer &server, const QList<TestAccount> &devices, int active)
    {
        Settings settings = onDisk();
        QList<OnlineAccount> accounts;
        for (const TestAccount &device : devices) {
            const OnlineAccount account(server.baseUrl(), device.userId, device.username, device.deviceId,
                                        device.deviceNumber);
            const Tokens tokens{device.accessToken, device.refreshToken};
            QCoro::waitFor(secrets->write(QStringLiteral("tokens.") + account.key(), QString::fromUtf8(json::dump(tokens.toJson()))));
            accounts << account;
        }
        settings.onlineAccounts = accounts;
        settings.activeOnlineAccount = accounts[active].key();
        settings.lastMode = QStringLiteral("online");
        settings.save();
        return accounts;
    }
};

// As many accounts as the program takes, "user0" onwards, signed in on an earlier run.
inline void rememberAccountLimit(OnlineComputer &computer, TestServer &server, int active)
{
    QList<TestAccount> devices;
    for (int i = 0; i < AppState::accountLimit; ++i)
        devices << server.createAccount(QStringLiteral("user%1").arg(i));
    computer.remember(server, devices, active);
}

inline QString signIn(AppState &state, TestServer &server, const QString &username, bool registering = false,
               std::optional<QString> cloudPassword = std::nullopt)
{
    return outcomeOf(state.loginOnline(server.baseUrl(), username, QStringLiteral("secret"), std::move(cloudPassword),
                                       username.toUpper(), registering));
}

// The first signs in from the login screen, each further one is added to it.
inline void signInAll(AppState &state, TestServer &server, const QStringList &names)
{
    for (const QString &name : names) {
        server.createAccount(name);
        if (name != names.first())
            QVERIFY(state.addAccount());
        QCOMPARE(signIn(state, server, name), QStringLiteral("done"));
    }
}

