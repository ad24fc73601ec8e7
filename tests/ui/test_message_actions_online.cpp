// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/online_repository_fixture.h"
#include "test_registry.h"

#include "core/time.h"
#include "data/chat_store.h"
#include "ui/chat/chat_view_state.h"
#include "ui/chat/message_actions.h"
#include "ui/chat/message_list_model.h"
#include "ui/chat/view_timer.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// The menu's retry against the test server: a message the server refused goes again under its
// own id and reaches the other side.
class TestMessageActionsOnline : public QObject, TwoDevices
{
    Q_OBJECT

private Q_SLOTS:
    void init() { startDevices(); }
    void cleanup() { stopDevices(); }

    void retryResendsAFailedMessage()
    {
        const QString chat = server->createGroup(alice->account(), u"team"_s, {bob->account()});
        // Both devices must know the group first: Alice to send into it, Bob to receive the
        // message at the end.
        QTRY_VERIFY(alice->repo().store().getChat(chat, alice->account().userId).has_value());
        QTRY_VERIFY(bob->repo().store().getChat(chat, bob->account().userId).has_value());
        // Exactly one POST to this chat's messages is answered with status 400. The first send
        // uses it up, so the retry reaches the server normally.
        server->failRequests("POST", u"/api/v1/chats/%1/messages"_s.arg(chat), ServerFault::Status, 1, 400);
        QCoro::waitFor(alice->repo().sendText(chat, u"again"_s, std::nullopt));
        QTRY_COMPARE(alice->lastMessage(chat)->status, MessageStatus::failed);
        // Remembered before the retry, as the resent message has to keep this id on both sides and
        // in the list.
        const QString id = alice->lastMessage(chat)->id;

        // Declared before actions, which gets a pointer to it, so that it is destroyed after it.
        ChatViewState view(alice->repo(), chat, nullptr, Clock::system(), ViewTimerFactory::qt());
        view.start();
        QTRY_VERIFY(!view.loading());
        MessageActions actions;
        actions.setChat(&view);
        QStringList offered;
        for (const QVariant &entry : actions.menuFor(id))
            offered << entry.toMap().value(u"key"_s).toString();
        QVERIFY(offered.contains(u"retry"_s));
        QVERIFY(offered.contains(u"edit"_s));

        QSignalSpy finished(&actions, &MessageActions::finished);
        actions.trigger(id, u"retry"_s);
        QTRY_COMPARE(finished.size(), 1);
        QTRY_COMPARE(shownAsSent(alice->lastMessage(chat)->status), MessageStatus::sent);
        // Polled until the message arrives, so the presence check has to come before the id is
        // read. Equal ids show that the retry sent the same message and not a copy.
        QTRY_VERIFY(bob->lastMessage(chat) && bob->lastMessage(chat)->id == id);
        QCOMPARE(bob->lastMessage(chat)->text, std::optional<QString>(u"again"_s));
        // The list shows it sent, in the same row, without retry on offer any more.
        const MessageListModel &model = *view.messages();
        // Finds the row by id on each call, so polling sees the present state.
        const auto statusInList = [&] {
            return model.data(model.index(model.rowOf(id)), MessageListModel::MessageRole).toMap().value(u"status"_s).toString();
        };
        // Pending is excluded too, or the check would pass while the retry is still under way.
        QTRY_VERIFY(statusInList() != u"failed"_s && statusInList() != u"pending"_s);
        offered.clear();
        for (const QVariant &entry : actions.menuFor(id))
            offered << entry.toMap().value(u"key"_s).toString();
        QVERIFY(!offered.contains(u"retry"_s));
    }
};

VARNEL_TEST(TestMessageActionsOnline)
#include "test_message_actions_online.moc"
