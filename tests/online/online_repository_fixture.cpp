// SPDX-License-Identifier: GPL-3.0-or-later
#include "online_repository_fixture.h"

#include "core/event_subscription.h"
#include "data/chat_store.h"
#include "data/database.h"
#include "online_test_options.h"
#include "repo/event_stream.h"
#include "repo/online/api_client.h"
#include "repo/online/outbox.h"
#include "temp_database.h"

#include <QCoro/QCoroTask>
#include <QTest>

using namespace std::chrono_literals;

// Runs a real OnlineRepository as one test device: the constructor opens it over a temporary
// folder, startAndSync() brings it online, and close() or the destructor disposes it. Emitted
// events pass through a listener object into one log that is kept across reopening. The query
// helpers read the repository's own database, so they need an open one. TwoDevices puts two such
// devices on one server.
MessageStatus shownAsSent(MessageStatus status)
{
    return status == MessageStatus::delivered || status == MessageStatus::read ? MessageStatus::sent : status;
}

RepoDevice::RepoDevice(TestServer &server, TestAccount account, OnlineRepositoryOptions options)
    : _server(server), _account(std::move(account)), _options(std::move(options))
{
    open();
}

RepoDevice::~RepoDevice()
{
    close();
}

std::unique_ptr<RepoDevice> RepoDevice::started(TestServer &server, const QString &username)
{
    auto device = std::make_unique<RepoDevice>(server, server.createAccount(username));
    device->startAndSync();
    return device;
}

OnlineRepositoryOptions RepoDevice::options()
{
    return testRepositoryOptions();
}

void RepoDevice::open()
{
    // Lets open() be called on a running device: the old repository is disposed before the same
    // cache.db is opened again.
    close();
    auto db = AppDatabase::open(_dir.filePath(QStringLiteral("cache.db")), TempDatabase::key());
    auto api = std::make_unique<ApiClient>(_server.baseUrl(), testApiOptions(),
                                           Tokens{_account.accessToken, _account.refreshToken});
    OnlineAccount account(_server.baseUrl(), _account.userId, _account.username, _account.deviceId,
                          _account.deviceNumber);
    _repo = std::make_unique<OnlineRepository>(account, std::move(db), std::move(api),
                                               _dir.filePath(QStringLiteral("files")), _options);
    _listener = std::make_unique<QObject>();
    subscribe(_repo->events(), &EventStream::event, _listener.get(),
              [this](const RepoEvent &event) { events << describe(event); });
}

void RepoDevice::startAndSync()
{
    QCoro::waitFor(_repo->start());
    // The log and the database survive a reopen, so an earlier ChatsChanged entry and a stored
    // keys_uploaded can already meet two of these conditions; the connection is then what is
    // waited for.
    QTRY_VERIFY_WITH_TIMEOUT(_repo->connection() == ConnectionStatus::online
                                 && _repo->database().getMeta(QStringLiteral("keys_uploaded")) == QStringLiteral("1")
                                 && events.contains(QStringLiteral("ChatsChanged")),
                             10000);
}

int64_t RepoDevice::cursor() const
{
    return _repo->database().getMeta(QStringLiteral("event_cursor")).value_or(QStringLiteral("0")).toLongLong();
}

void RepoDevice::discard()
{
    _repo.reset();
    _listener.reset();
}

void RepoDevice::close()
{
    // Makes a second close(), or the destructor after discard(), do nothing.
    if (!_repo)
        return;
    // The listener is still subscribed while dispose() runs, so events emitted meanwhile are
    // logged.
    QCoro::waitFor(_repo->dispose());
    _listener.reset();
    _repo.reset();
}

QStringList RepoDevice::eventsOf(const QString &kind) const
{
    QStringList found;
    for (const QString &event : events) {
        // The bracket keeps longer names out: "RepoError" finds "RepoError(x)" but not
        // "RepoErrorOther(x)".
        if (event == kind || event.startsWith(kind + QLatin1Char('(')))
            found << event;
    }
    return found;
}

std::optional<Message> RepoDevice::lastMessage(const QString &chatId) const
{
    const QList<Message> page = _repo->store().listMessages(chatId, _account.userId, std::nullopt, 50);
    if (page.isEmpty())
        return std::nullopt;
    return page.last();
}

int RepoDevice::outboxSize() const
{
    return static_cast<int>(outbox::rows(_repo->database()).size());
}

void TwoDevices::startDevices()
{
    server = std::make_unique<TestServer>();
    alice = RepoDevice::started(*server, QStringLiteral("alice"));
    bob = RepoDevice::started(*server, QStringLiteral("bob"));
}

void TwoDevices::stopDevices()
{
    alice.reset();
    bob.reset();
    server.reset();
}
