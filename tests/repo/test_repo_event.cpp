// SPDX-License-Identifier: GPL-3.0-or-later
#include "repo/event_stream.h"
#include "repo/messenger_repository.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QTest>

// Checks the text form of repository events and the way EventStream delivers them. The table pairs
// event values with the string describe() must return, and the last test uses the same strings to
// record what arrives and in which order. The other local tests compare such strings as well, so a
// change of format shows up there too.
class TestRepoEvent : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void describesEveryKind_data()
    {
        QTest::addColumn<RepoEvent>("event");
        QTest::addColumn<QString>("text");
        // Only the id is set, because the description of an incoming message uses nothing else.
        Message m;
        m.id = QStringLiteral("m1");
        QTest::newRow("chats") << RepoEvent(ChatsChanged{}) << QStringLiteral("ChatsChanged");
        QTest::newRow("messages") << RepoEvent(MessagesChanged{QStringLiteral("c1")}) << QStringLiteral("MessagesChanged(c1)");
        QTest::newRow("error") << RepoEvent(RepoError{QStringLiteral("error_send_failed")})
                               << QStringLiteral("RepoError(error_send_failed)");
        QTest::newRow("connection") << RepoEvent(ConnectionChanged{ConnectionStatus::online})
                                    << QStringLiteral("ConnectionChanged(ConnectionStatus.online)");
        // With no details given the parentheses stay, but empty.
        QTest::newRow("presence bulk") << RepoEvent(PresenceChanged{}) << QStringLiteral("PresenceChanged()");
        QTest::newRow("typing") << RepoEvent(TypingEvent{QStringLiteral("c1"), QStringLiteral("u2")})
                                << QStringLiteral("TypingEvent(c1,u2)");
        QTest::newRow("incoming") << RepoEvent(IncomingMessage{m}) << QStringLiteral("IncomingMessage(m1)");
        QTest::newRow("revoked") << RepoEvent(SessionRevoked{}) << QStringLiteral("SessionRevoked");
    }
    void describesEveryKind()
    {
        QFETCH(RepoEvent, event);
        QFETCH(QString, text);
        QCOMPARE(describe(event), text);
    }

    // Covers the two states missing from the table above, where online appears inside a
    // ConnectionChanged.
    void connectionStatusText()
    {
        QCOMPARE(toString(ConnectionStatus::offline), QStringLiteral("ConnectionStatus.offline"));
        QCOMPARE(toString(ConnectionStatus::connecting), QStringLiteral("ConnectionStatus.connecting"));
    }

    // Queued delivery: nothing inside the emitting call, then in order; a closed stream drops.
    void queuedInOrderAndClosedDrops()
    {
        EventStream stream;
        QObject context;
        QStringList seen;
        // The queued connection holds each event until the loop of the context's thread runs,
        // which is why the list is still empty after both emits.
        connect(&stream, &EventStream::event, &context,
                [&seen](const RepoEvent &e) { seen << describe(e); }, Qt::QueuedConnection);
        stream.emitEvent(MessagesChanged{QStringLiteral("a")});
        stream.emitEvent(ChatsChanged{});
        QVERIFY(seen.isEmpty());
        // Runs the event loop until the list matches or the time runs out.
        QTRY_COMPARE(seen, (QStringList{QStringLiteral("MessagesChanged(a)"), QStringLiteral("ChatsChanged")}));
        stream.close();
        stream.emitEvent(ChatsChanged{});
        // Gives a wrongly queued event the chance to arrive; without this the count would be 2
        // even if the closed stream had let it through.
        QCoreApplication::processEvents();
        QCOMPARE(seen.size(), 2);
    }
};

VARNEL_TEST(TestRepoEvent)
#include "test_repo_event.moc"
