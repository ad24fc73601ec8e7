// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "repo/online/online_repository.h"
#include "server/test_server.h"

#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

// One device of a test account running a real OnlineRepository against the test server, with
// its own database and files folder, and a log of the events it emitted.
// A message's status with the others' receipts folded into sent: they may raise it before a check.
MessageStatus shownAsSent(MessageStatus status);

class RepoDevice
{
public:
    RepoDevice(TestServer &server, TestAccount account, OnlineRepositoryOptions options = RepoDevice::options());
    ~RepoDevice();
    // The device of a new account, started and in step with the server.
    static std::unique_ptr<RepoDevice> started(TestServer &server, const QString &username);

    // A new repository over the same folder (after close(), to show what survives).
    void open();
    // start(), then waits until the bootstrap is done and the websocket is online.
    void startAndSync();
    void close();
    // Destroys the repository without dispose(), as a parent's deletion at exit would.
    void discard();

    OnlineRepository &repo() const { return *_repo; }
    const TestAccount &account() const { return _account; }
    QString folder() const { return _dir.path(); }
    QStringList events;
    bool hasEvent(const QString &text) const { return events.contains(text); }
    // The meta "event_cursor" as stored; 0 when absent.
    int64_t cursor() const;
    // The events of one kind, e.g. "RepoError", in the order emitted.
    QStringList eventsOf(const QString &kind) const;
    // The newest stored message of the chat as this device reads it.
    std::optional<Message> lastMessage(const QString &chatId) const;
    // Rows still queued in this device's outbox.
    int outboxSize() const;

    // Delays of the product scaled down for tests.
    static OnlineRepositoryOptions options();

private:
    TestServer &_server;
    TestAccount _account;
    OnlineRepositoryOptions _options;
    QTemporaryDir _dir;
    std::unique_ptr<OnlineRepository> _repo;
    std::unique_ptr<QObject> _listener;
};

// A test server with alice and bob signed in and started, for test classes that derive from it
// (after QObject) and call startDevices() in init() and stopDevices() in cleanup().
class TwoDevices
{
protected:
    void startDevices();
    // The devices go before the server they talk to.
    void stopDevices();

    std::unique_ptr<TestServer> server;
    std::unique_ptr<RepoDevice> alice;
    std::unique_ptr<RepoDevice> bob;
};
