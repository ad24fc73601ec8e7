// SPDX-License-Identifier: GPL-3.0-or-later
#include "async_test.h"
#include "core/detach.h"
#include "data/chat_store.h"
#include "data/database.h"
#include "online_repository_fixture.h"
#include "test_files.h"
#include "test_registry.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Keeps a task's outcome where a test can poll it, so that a hang shows as a failure.
QCoro::Task<void> keepOutcome(QCoro::Task<QString> task, std::shared_ptr<QString> out)
{
    *out = co_await task;
}

template<typename T>
std::shared_ptr<QString> watch(QCoro::Task<T> task)
{
    auto out = std::make_shared<QString>();
    detach(keepOutcome(describeOutcome(std::move(task)), out));
    return out;
}

QCoro::Task<int> pageSize(QCoro::Task<QList<Message>> page)
{
    co_return static_cast<int>((co_await page).size());
}

int filesBelow(const QString &folder)
{
    int count = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

} // namespace

// dispose() while work is out on the server: it ends, every operation in flight ends with a
// clear outcome, and what was queued is still in the database for the next start.
class TestOnlineRepositoryDispose : public QObject, private TwoDevices
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        startDevices();
    }
    void cleanup() { stopDevices(); }

    void disposeWithFlushDownloadAndPageInFlight_data()
    {
        QTest::addColumn<bool>("upload"); // the flush is stalled in an attachment upload, else in the post
        QTest::newRow("post stalled") << false;
        QTest::newRow("upload stalled") << true;
    }
    void disposeWithFlushDownloadAndPageInFlight()
    {
        QFETCH(bool, upload);
        const QString direct = server->createDirectChat(alice->account(), bob->account());
        const QString group = server->createGroup(alice->account(), QStringLiteral("team"), {bob->account()});
        QTRY_VERIFY(alice->repo().store().getChat(direct, alice->account().userId).has_value());
        QTRY_VERIFY(alice->repo().store().getChat(group, alice->account().userId).has_value());
        QTRY_VERIFY(bob->repo().store().getChat(direct, bob->account().userId).has_value());

        // A received file alice has not fetched yet.
        QTemporaryDir pick;
        writeTestFile(pick.filePath(QStringLiteral("clip.bin")), QByteArray(300000, 'c'));
        const PickedFile clip{pick.filePath(QStringLiteral("clip.bin")), QStringLiteral("clip.bin"), 300000,
                              QStringLiteral("application/octet-stream")};
        QCoro::waitFor(bob->repo().sendFiles(direct, {clip}));
        QTRY_VERIFY(alice->lastMessage(direct) && alice->lastMessage(direct)->kind == QStringLiteral("file"));
        const Attachment received = alice->lastMessage(direct)->attachments.value(0);

        const QString post = QStringLiteral("/api/v1/chats/%1/messages").arg(direct);
        const QString download = QStringLiteral("/api/v1/files/") + received.remoteId.value_or(QString());
        const QString page = QStringLiteral("/api/v1/chats/%1/messages").arg(group);
        server->failRequests("POST", upload ? QStringLiteral("/api/v1/files") : post, ServerFault::StallHead, -1);
        server->failRequests("GET", download, ServerFault::StallHead, -1);
        server->failRequests("GET", page, ServerFault::StallHead, -1);
        server->clearRequests();

        if (upload)
            QCoro::waitFor(alice->repo().sendFiles(direct, {clip}));
        else
            QCoro::waitFor(alice->repo().sendText(direct, QStringLiteral("held"), std::nullopt));
        const QString queued = alice->lastMessage(direct)->id;
        QTRY_VERIFY(!server->requestsTo("POST", upload ? QStringLiteral("/api/v1/files") : post).isEmpty());
        const auto fetched = watch(alice->repo().attachmentPath(received));
        QTRY_VERIFY(!server->requestsTo("GET", download).isEmpty());
        // An empty stored page before seq 100 makes the repository ask the server.
        const auto loaded = watch(pageSize(alice->repo().loadMessages(group, 50, 100)));
        QTRY_VERIFY(!server->requestsTo("GET", page).isEmpty());
        QVERIFY(fetched->isEmpty() && loaded->isEmpty());

        const auto disposed = watch(alice->repo().dispose());
        QTRY_COMPARE_WITH_TIMEOUT(*disposed, QStringLiteral("done"), 10000);
        QVERIFY(!alice->repo().database().isOpen());
        // Both ended with the repository: the page as the empty cache page, the download as offline.
        QTRY_COMPARE(*loaded, QStringLiteral("0"));
        QTRY_COMPARE(*fetched, QStringLiteral("RepositoryException(error_offline)"));
        // Disposed stays disposed.
        QCOMPARE(outcomeOf(alice->repo().dispose()), QStringLiteral("done"));
        QCOMPARE(outcomeOf(alice->repo().start()), QStringLiteral("Bad state: disposed"));
        spinEventLoop(); // listeners get what was emitted before the stream closed on later turns
        const int eventsAfter = alice->events.size();
        // Past every timer a task could have armed (flush retry, delivered receipt).
        QTest::qWait(int(3 * RepoDevice::options().flushRetry.count()));
        QCOMPARE(alice->events.mid(eventsAfter), QStringList());
        const int requestsAfter = server->requests().size();
        alice->discard();
        spinEventLoop();
        QCOMPARE(server->requests().size(), requestsAfter);

        // What was queued is there for the next start; the download left nothing behind.
        alice->open();
        QCOMPARE(alice->outboxSize(), 1);
        QCOMPARE(alice->repo().store().getMessage(queued, alice->account().userId)->status, MessageStatus::pending);
        QVERIFY(!alice->repo().store().getAttachment(received.id)->localPath);
        const int sentCopies = upload ? 1 : 0; // the copy made for sending
        QCOMPARE(filesBelow(alice->repo().filesDir()), sentCopies);

        server->clearFaults();
        alice->startAndSync();
        QTRY_VERIFY(server->storedMessage(queued) != nullptr);
        QTRY_COMPARE(alice->outboxSize(), 0);
    }
};

VARNEL_TEST(TestOnlineRepositoryDispose)
#include "test_online_repository_dispose.moc"
