// SPDX-License-Identifier: GPL-3.0-or-later
#include "async_test.h"
#include "core/time.h"
#include "online_repository_fixture.h"
#include "server/server_state.h"
#include "test_registry.h"

#include <QTest>

#include <memory>

namespace {

// The log is not cleared during a test, so the sizes compared below are running totals since init.
QList<RecordedRequest> presenceRequests(const TestServer &server)
{
    return server.requestsTo("GET", QStringLiteral("/api/v1/presence"));
}

// Decodes before splitting, so a comma sent as %2C separates ids like a plain one: "a%2Cb" gives a
// and b.
QStringList idsOf(const RecordedRequest &request)
{
    return request.query.queryItemValue(QStringLiteral("ids"), QUrl::FullyDecoded).split(u',');
}

// Picks the typing frames out of all that the server received, in order of arrival. They come back
// as text, so a comparison also covers the fields and their order.
QStringList typingFrames(const TestServer &server)
{
    QStringList out;
    for (const ReceivedFrame &f : server.receivedFrames()) {
        if (f.frame.is_object() && f.frame.value("type", "") == "typing")
            out << QString::fromUtf8(json::dump(f.frame));
    }
    return out;
}

// Turns a task with a result into one without, so outcomeOf can report how it ended while the
// result lands in into. The caller's variable must outlive the task. If the task throws, it keeps
// its old value.
QCoro::Task<void> keepPresence(QCoro::Task<std::optional<Presence>> task, std::optional<Presence> &into)
{
    into = co_await std::move(task);
}

QCoro::Task<void> keepPreview(QCoro::Task<std::optional<LinkPreview>> task, std::optional<LinkPreview> &into)
{
    into = co_await std::move(task);
}

} // namespace

// Presence with its 60 s cache, typing notices and link previews of an online account, on a
// clock that moves only when the test says so.
class TestOnlineRepositoryPresence : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Bob is set online before alice's device exists, so the first answer about him is known. The
    // device gets a bare pointer to the clock, which therefore has to outlive it.
    void init()
    {
        clock = std::make_unique<ManualClock>();
        server = std::make_unique<TestServer>();
        aliceAccount = server->createAccount(QStringLiteral("alice"));
        bob = server->createAccount(QStringLiteral("bob")).userId;
        carol = server->createAccount(QStringLiteral("carol")).userId;
        server->state().user(bob).online = true;
        OnlineRepositoryOptions options = RepoDevice::options();
        options.clock = clock.get();
        alice = std::make_unique<RepoDevice>(*server, aliceAccount, options);
    }
    // The device goes first because it was built on the server. It must also be gone before the
    // next init replaces the clock it points to.
    void cleanup()
    {
        alice.reset();
        server.reset();
    }

    // Asks three times, at 0, 59,999 and 60,000 ms. The first two share one request and the third
    // makes a new one, so an entry is stale once its age reaches 60,000 ms.
    void presenceIsCachedFor60Seconds()
    {
        std::optional<Presence> got;
        QCOMPARE(outcomeOf(keepPresence(alice->repo().presence(bob), got)), QStringLiteral("done"));
        QCOMPARE(presenceRequests(*server).size(), 1);
        QCOMPARE(idsOf(presenceRequests(*server).first()), QStringList{bob});
        QVERIFY(got && got->online);
        // The event is delivered through the event loop and may come after the task has ended.
        spinEventLoop();
        QCOMPARE(alice->events, QStringList{QStringLiteral("PresenceChanged(") + bob + u')'});

        // From here the server and the cache disagree, so the answer itself tells which of them it
        // came from.
        server->state().user(bob).online = false;
        clock->advance(59'999);
        QCOMPARE(outcomeOf(keepPresence(alice->repo().presence(bob), got)), QStringLiteral("done"));
        QCOMPARE(presenceRequests(*server).size(), 1);
        QVERIFY(got && got->online);

        clock->advance(1);
        QCOMPARE(outcomeOf(keepPresence(alice->repo().presence(bob), got)), QStringLiteral("done"));
        QCOMPARE(presenceRequests(*server).size(), 2);
        QVERIFY(got && !got->online);
        QVERIFY(!alice->repo().cachedPresence(bob)->online);
    }

    // Both tasks are started before either is waited for, so the second call meets the first one's
    // request still under way and has to join it. Both callers get the answer.
    void concurrentCallsShareOneRequest()
    {
        std::optional<Presence> first;
        std::optional<Presence> second;
        QCoro::Task<void> a = keepPresence(alice->repo().presence(bob), first);
        QCoro::Task<void> b = keepPresence(alice->repo().presence(bob), second);
        QCOMPARE(outcomeOf(std::move(a)), QStringLiteral("done"));
        QCOMPARE(outcomeOf(std::move(b)), QStringLiteral("done"));
        QCOMPARE(presenceRequests(*server).size(), 1);
        QVERIFY(first && first->online && second && second->online);
    }

    void failedPresenceAnswersWhatIsKnown()
    {
        server->failRequests("GET", QStringLiteral("/api/v1/presence"), ServerFault::Status, -1, 500);
        // Starts out filled, so an empty result afterwards proves that the call answered with
        // nothing instead of leaving the variable alone.
        std::optional<Presence> got{Presence{}};
        QCOMPARE(outcomeOf(keepPresence(alice->repo().presence(bob), got)), QStringLiteral("done"));
        QVERIFY(!got);

        server->clearFaults();
        QCOMPARE(outcomeOf(keepPresence(alice->repo().presence(bob), got)), QStringLiteral("done"));
        // Twice the cache time, so the entry is stale and a request is really tried.
        clock->advance(120'000);
        server->failRequests("GET", QStringLiteral("/api/v1/presence"), ServerFault::Drop, -1);
        // Bob is offline on the server now, so an answer of online can only be the old entry.
        server->state().user(bob).online = false;
        QCOMPARE(outcomeOf(keepPresence(alice->repo().presence(bob), got)), QStringLiteral("done"));
        QVERIFY(got && got->online); // stale, but the last known
        spinEventLoop();
        // The single event belongs to the one successful request. Neither failure announces a
        // change.
        QCOMPARE(alice->events, QStringList{QStringLiteral("PresenceChanged(") + bob + u')'});
    }

    void presenceEntriesAreRead()
    {
        const QDateTime seen = QDateTime::fromMSecsSinceEpoch(1'700'000'123'000, Qt::UTC);
        // A reference into the server's state, so the changes made through it further down show in
        // the next answer.
        ServerUser &carolOnServer = server->state().user(carol);
        carolOnServer.lastSeen = seen;
        std::optional<Presence> got;
        QCOMPARE(outcomeOf(keepPresence(alice->repo().presence(carol), got)), QStringLiteral("done"));
        QVERIFY(got && !got->online);
        QCOMPARE(got->lastSeen, seen.toLocalTime());
        QCOMPARE(got->approx, QString());

        // With the exact time hidden, the answer has no lastSeen and only a rough word. The time
        // is set to now so that this word is "recently".
        carolOnServer.lastSeenPrivacy = QStringLiteral("nobody");
        carolOnServer.lastSeen = QDateTime::currentDateTimeUtc();
        // Makes the cached entry stale; otherwise the old exact time would be returned without a
        // request.
        clock->advance(60'000);
        QCOMPARE(outcomeOf(keepPresence(alice->repo().presence(carol), got)), QStringLiteral("done"));
        QVERIFY(got && !got->lastSeen);
        QCOMPARE(got->approx, QStringLiteral("recently"));
    }

    // The others column counts the distinct ids besides alice's own, and batches lists how many
    // ids each request carries. At most 200 go into one, so 450 ids make 200, 200 and 50.
    void bulkLoad_data()
    {
        QTest::addColumn<int>("others");
        QTest::addColumn<QList<int>>("batches");
        QTest::newRow("none") << 0 << QList<int>();
        QTest::newRow("one batch") << 200 << QList<int>{200};
        QTest::newRow("450") << 450 << QList<int>{200, 200, 50};
    }
    void bulkLoad()
    {
        QFETCH(int, others);
        QFETCH(QList<int>, batches);
        // Alice's own id stands at both ends and bob's appears twice; neither may add to the
        // requests. For 200 others the list has 203 entries, of which 200 are asked for: bob and
        // u1 to u199.
        QStringList ids{aliceAccount.userId};
        if (others > 0)
            ids << bob;
        for (int i = 1; i < others; ++i)
            ids << QStringLiteral("u%1").arg(i);
        if (others > 0)
            ids << bob; // repeats go
        ids << aliceAccount.userId;
        QCOMPARE(outcomeOf(alice->repo().loadPresence(ids)), QStringLiteral("done"));
        const QList<RecordedRequest> sent = presenceRequests(*server);
        QCOMPARE(sent.size(), batches.size());
        QStringList asked;
        for (qsizetype i = 0; i < sent.size(); ++i) {
            QCOMPARE(idsOf(sent[i]).size(), batches[i]);
            asked << idsOf(sent[i]);
        }
        if (others > 0) {
            // The order of the list is kept across the batches: bob comes first and the highest
            // number last.
            QCOMPARE(asked.first(), bob);
            QCOMPARE(asked.size(), others);
            QCOMPARE(asked.last(), QStringLiteral("u%1").arg(others - 1));
            QVERIFY(alice->repo().cachedPresence(bob)->online);
        }
        spinEventLoop();
        // One event without an id stands for the whole load, however many batches it took, and it
        // also comes when there was nobody to ask about.
        QCOMPARE(alice->events, QStringList{QStringLiteral("PresenceChanged()")});

        // Loaded entries are fresh: no request within the minute.
        std::optional<Presence> got;
        if (others > 0) {
            QCOMPARE(outcomeOf(keepPresence(alice->repo().presence(bob), got)), QStringLiteral("done"));
            QCOMPARE(presenceRequests(*server).size(), batches.size());
        }
    }

    // The 450 ids would need three requests. The first failure ends the load, so only one is sent,
    // and the caller sees neither an error nor an event.
    void failedBulkLoadEndsSilently()
    {
        server->failRequests("GET", QStringLiteral("/api/v1/presence"), ServerFault::Status, -1, 503);
        QStringList ids;
        for (int i = 0; i < 450; ++i)
            ids << QStringLiteral("u%1").arg(i);
        QCOMPARE(outcomeOf(alice->repo().loadPresence(ids)), QStringLiteral("done"));
        QCOMPARE(presenceRequests(*server).size(), 1);
        spinEventLoop();
        QCOMPARE(alice->events, QStringList());
    }

    void typingIsThrottled()
    {
        alice->startAndSync();
        const QString a = QStringLiteral("chat-a");
        const QString b = QStringLiteral("chat-b");
        const QString frameA = QStringLiteral("{\"type\":\"typing\",\"chat_id\":\"chat-a\"}");
        // Every second for 7 seconds: out at 0, 3 and 6.
        for (int second = 0; second <= 6; ++second) {
            // The clock moves one second after each call, so the calls fall at 0 to 6 s. Those
            // less than 3 s after the last frame are swallowed.
            alice->repo().notifyTyping(a);
            if (second == 1)
                alice->repo().notifyTyping(b); // the pause is shared by all chats
            clock->advance(1000);
        }
        QTRY_COMPARE(typingFrames(*server), (QStringList{frameA, frameA, frameA}));

        alice->repo().typingEnabled = false;
        // Moves well past the pause, so only the switch can hold back the next call for chat-a.
        clock->advance(10'000);
        alice->repo().notifyTyping(a);
        alice->repo().typingEnabled = true;
        // The call made while typing was off must not have started a new pause: this one goes out
        // at the same clock time. Had chat-a been sent instead, the last frame would name it.
        alice->repo().notifyTyping(b);
        QTRY_COMPARE(typingFrames(*server).size(), 4);
        QCOMPARE(typingFrames(*server).last(), QStringLiteral("{\"type\":\"typing\",\"chat_id\":\"chat-b\"}"));
    }

    void linkPreviews_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("answer"); // empty: the server has none (404)
        QTest::addColumn<QString>("expected");  // "none", or the fields joined by "|"
        // The address contains +, & and #, which would cut or change the query value if they were
        // sent unescaped.
        QTest::newRow("full") << QStringLiteral("https://example.org/a?b=c+d&e=f#g")
                              << QByteArray("{\"image\":\"data:image/png;base64,AAEC\",\"site_name\":\"Ex\",\"title\":\"T\",\"description\":\"D\"}")
                              << QStringLiteral("https://example.org/a?b=c+d&e=f#g|Ex|T|D|AAEC");
        // An image given as a web address is left out, but the texts are kept.
        QTest::newRow("texts only") << QStringLiteral("https://example.org/")
                                    << QByteArray("{\"image\":\"https://example.org/i.png\",\"title\":\"T\"}")
                                    << QStringLiteral("https://example.org/||T||none");
        // An empty object is still a preview, with only the address filled in, unlike the "none"
        // of a missing one.
        QTest::newRow("empty answer") << QStringLiteral("https://example.org/") << QByteArray("{}")
                                      << QStringLiteral("https://example.org/||||none");
        // Image data that cannot be decoded spoils the whole preview, although the title is good.
        QTest::newRow("bad data url") << QStringLiteral("https://example.org/")
                                      << QByteArray("{\"image\":\"data:image/png;base64,@@@\",\"title\":\"T\"}")
                                      << QStringLiteral("none");
        QTest::newRow("data url without comma") << QStringLiteral("https://example.org/")
                                                << QByteArray("{\"image\":\"data:image/png;base64\"}")
                                                << QStringLiteral("none");
        // A field of the wrong type discards the preview as well; the number is not turned into
        // text.
        QTest::newRow("title not text") << QStringLiteral("https://example.org/") << QByteArray("{\"title\":5}")
                                        << QStringLiteral("none");
        QTest::newRow("not found") << QStringLiteral("https://example.org/") << QByteArray() << QStringLiteral("none");
    }
    void linkPreviews()
    {
        QFETCH(QString, url);
        QFETCH(QByteArray, answer);
        QFETCH(QString, expected);
        // An empty answer sets up nothing on the server, which leads to its 404. It could not be
        // parsed as JSON either.
        if (!answer.isEmpty())
            server->setLinkPreview(url, Json::parse(answer.toStdString()));
        std::optional<LinkPreview> first;
        std::optional<LinkPreview> second;
        // Asked twice at once and once more later: one request in all.
        QCoro::Task<void> a = keepPreview(alice->repo().linkPreview(url), first);
        QCoro::Task<void> b = keepPreview(alice->repo().linkPreview(url), second);
        QCOMPARE(outcomeOf(std::move(a)), QStringLiteral("done"));
        QCOMPARE(outcomeOf(std::move(b)), QStringLiteral("done"));
        // Puts a preview into one line for comparing. A missing preview is the bare word "none",
        // while a missing image only puts that word in the last of five fields.
        const auto text = [](const std::optional<LinkPreview> &p) {
            if (!p)
                return QStringLiteral("none");
            return QStringList{p->url, p->siteName, p->title, p->description,
                               p->image ? QString::fromLatin1(p->image->toBase64()) : QStringLiteral("none")}
                .join(u'|');
        };
        QCOMPARE(text(first), expected);
        QCOMPARE(text(second), expected);
        // The server would now answer differently, so the unchanged result shows that the first
        // one was remembered. In the rows expecting "none" this means that a missing or unusable
        // preview is remembered too.
        server->setLinkPreview(url, Json{{"title", "later"}});
        QCOMPARE(outcomeOf(keepPreview(alice->repo().linkPreview(url), second)), QStringLiteral("done"));
        QCOMPARE(text(second), expected);
        const QList<RecordedRequest> sent = server->requestsTo("GET", QStringLiteral("/api/v1/link-preview"));
        QCOMPARE(sent.size(), 1);
        // Decoded, the query value must equal the address asked for, special characters included.
        QCOMPARE(sent.first().query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded), url);
    }

private:
    // Declared before the device, so that it is destroyed after it: members go in reverse order.
    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<TestServer> server;
    TestAccount aliceAccount;
    QString bob;
    QString carol;
    std::unique_ptr<RepoDevice> alice;
};

VARNEL_TEST(TestOnlineRepositoryPresence)
#include "test_online_repository_presence.moc"
