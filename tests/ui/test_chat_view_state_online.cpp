// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/online_repository_fixture.h"
#include "recording_ui_host.h"
#include "test_registry.h"

#include "core/time.h"
#include "data/chat_store.h"
#include "i18n.h"
#include "test_files.h"
#include "ui/chat/attachment_files.h"
#include "ui/chat/chat_view_state.h"
#include "ui/chat/message_list_model.h"
#include "ui/chat/view_timer.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The chat view of an online account against the test server: what the other side sends,
// types and reads reaches the view through the real repository, by id.
class TestChatViewStateOnline : public QObject, TwoDevices
{
    Q_OBJECT

    std::unique_ptr<ChatViewState> open(const QString &chatId)
    {
        // The view gets the system clock and real Qt timers, because it talks to a running server;
        // the tests therefore poll with the QTRY_ macros instead of moving time by hand.
        auto view = std::make_unique<ChatViewState>(alice->repo(), chatId, nullptr, Clock::system(),
                                                    ViewTimerFactory::qt());
        view->start();
        // QTRY_VERIFY leaves its function with a bare return when it fails, which does not compile
        // in a function that returns a value, so it sits in a void lambda. A timeout marks the
        // test as failed but ends only the lambda: open() still hands back the view.
        [&] { QTRY_VERIFY(!view->loading()); }();
        return view;
    }

private Q_SLOTS:
    // QtTest runs init() before and cleanup() after each test function, a failed one included, so
    // no test inherits the devices of another.
    void init() { startDevices(); }
    void cleanup() { stopDevices(); }

    void aDirectChatLive()
    {
        // The chat is created on the server, not through either repository, so both local stores
        // have to be polled until it turns up, each under its own user id.
        const QString chat = server->createDirectChat(alice->account(), bob->account());
        QTRY_VERIFY(bob->repo().store().getChat(chat, bob->account().userId).has_value());
        QTRY_VERIFY(alice->repo().store().getChat(chat, alice->account().userId).has_value());
        // Each send is awaited before the next begins, so the order is fixed and "from bob 3" is
        // the last message.
        for (int i = 1; i <= 3; ++i)
            QCoro::waitFor(bob->repo().sendText(chat, u"from bob %1"_s.arg(i), std::nullopt));
        // The macro evaluates this expression repeatedly, and lastMessage() may still be empty on
        // the early rounds, hence the check before the dereference.
        QTRY_COMPARE(alice->lastMessage(chat) ? alice->lastMessage(chat)->text : std::nullopt,
                     std::optional<QString>(u"from bob 3"_s));

        // All three messages are already in alice's store here, which is why the row count below
        // is compared at once and not polled.
        auto view = open(chat);
        QVERIFY(view->hasChat());
        QVERIFY(view->online());
        QVERIFY(view->canCall());
        QVERIFY(view->subtitleLock());
        const MessageListModel &model = *view->messages();
        QCOMPARE(model.rowCount(), 3);
        // Row 0 is the newest message, so the rows run against the order of sending.
        QCOMPARE(model.data(model.index(0), MessageListModel::MessageRole).toMap().value(u"text"_s), u"from bob 3"_s);
        // Opening marks it read.
        QTRY_COMPARE(alice->repo().store().getChat(chat, alice->account().userId)->unread, 0);
        // Bob is connected: the presence asked at the first load says so.
        QTRY_COMPARE(view->subtitle(), ::tr(u"online"_s));
        QVERIFY(view->subtitleHighlighted());
        // The menu of a page offers the video call.
        QCOMPARE(view->menuItems().first().toMap().value(u"value"_s), u"video_call"_s);

        // A new message arrives as one inserted row.
        QSignalSpy inserted(view->messages(), &QAbstractItemModel::rowsInserted);
        // Watched until the end of the test: new messages and state changes have to reach the list
        // as row changes, never as a model reset.
        QSignalSpy reset(view->messages(), &QAbstractItemModel::modelAboutToBeReset);
        QCoro::waitFor(bob->repo().sendText(chat, u"fresh"_s, std::nullopt));
        QTRY_COMPARE(model.rowCount(), 4);
        QCOMPARE(inserted.size(), 1);
        // Argument 1 of rowsInserted is the first inserted row; 0 is the newest end of the list.
        QCOMPARE(inserted.first().at(1).toInt(), 0);
        QCOMPARE(model.data(model.index(0), MessageListModel::MessageRole).toMap().value(u"text"_s), u"fresh"_s);

        // Bob types.
        bob->repo().notifyTyping(chat);
        QTRY_COMPARE(view->subtitle(), ::tr(u"typing"_s));

        // My own message: pending first, then sent, in the same row.
        QCoro::waitFor(alice->repo().sendText(chat, u"mine"_s, std::nullopt));
        QTRY_COMPARE(model.rowCount(), 5);
        // The id is taken as soon as the row appears and compared again once seq is positive, so a
        // row swapped for one with another id would fail.
        const QString mine = model.idAt(0);
        // A missing seq converts to 0, so this keeps waiting until the message has a real one.
        QTRY_VERIFY(model.data(model.index(0), MessageListModel::MessageRole).toMap().value(u"seq"_s).toLongLong() > 0);
        QCOMPARE(model.idAt(0), mine);
        QVERIFY(model.data(model.index(0), MessageListModel::IsMineRole).toBool());
        // One insert for "fresh" and one for "mine": going from pending to sent added no third.
        QCOMPARE(inserted.size(), 2);
        QCOMPARE(reset.size(), 0);
    }

    // A file from bob: the row's attachment map is what the bubble fetches; the chat's
    // AttachmentFiles reports progress and then the decrypted file.
    void aFileDownloadsWithProgress()
    {
        const QString chat = server->createDirectChat(alice->account(), bob->account());
        QTRY_VERIFY(bob->repo().store().getChat(chat, bob->account().userId).has_value());
        QTRY_VERIFY(alice->repo().store().getChat(chat, alice->account().userId).has_value());
        QTemporaryDir pick;
        const QString source = pick.filePath(u"plan.bin"_s);
        QByteArray content(600 * 1024, '\0');
        // The pattern repeats every 251 bytes, a prime, so it does not line up with power-of-two
        // block sizes and a swapped or repeated block shows up in the final comparison. The first
        // bytes are 0, 31, 62; at i = 9 the value wraps, 279 % 251 = 28.
        for (int i = 0; i < content.size(); ++i)
            content[i] = char(i * 31 % 251);
        writeTestFile(source, content);
        QCoro::waitFor(bob->repo().sendFiles(chat, {{source, u"plan.bin"_s, content.size(), u"application/octet-stream"_s}}));

        auto view = open(chat);
        const MessageListModel &model = *view->messages();
        // Polled, unlike the direct chat test, because nothing above waited for the message to
        // reach alice.
        QTRY_VERIFY(model.rowCount() == 1);
        const QVariantList attachments =
            model.data(model.index(0), MessageListModel::MessageRole).toMap().value(u"attachments"_s).toList();
        QCOMPARE(attachments.size(), 1);
        const QVariantMap attachment = attachments.first().toMap();
        // There is no local copy yet, so the fetch below really has to download.
        QVERIFY(!attachment.value(u"localPath"_s).isValid());

        AttachmentFiles files;
        files.setRepository(view->repository());
        QList<QVariantMap> seen;
        // Connected before fetch() so that the first change is caught. state() tells only the
        // current state, so a copy is kept at each signal to check the course of the download
        // afterwards.
        connect(&files, &AttachmentFiles::changed, this, [&](const QString &id) { seen << files.state(id); });
        files.fetch(attachment, false);
        QTRY_COMPARE(files.state(attachment.value(u"id"_s).toString()).value(u"status"_s), u"ready"_s);
        QVERIFY(seen.first().value(u"status"_s) == u"loading"_s);
        // How many progress steps arrive depends on the transfer, so one state with received bytes
        // is enough.
        bool progressed = false;
        for (const QVariantMap &state : std::as_const(seen))
            progressed = progressed || state.value(u"received"_s).toLongLong() > 0;
        QVERIFY(progressed);
        QFile got(files.state(attachment.value(u"id"_s).toString()).value(u"path"_s).toString());
        QVERIFY(got.open(QIODevice::ReadOnly));
        QCOMPARE(got.readAll(), content);
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in a source file,
// not in a header.
VARNEL_TEST(TestChatViewStateOnline)
#include "test_chat_view_state_online.moc"
