// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_state_fixture.h"
#include "manual_view_timers.h"
#include "recording_ui_host.h"
#include "test_registry.h"

#include "core/detach.h"
#include "data/chat_store.h"
#include "i18n.h"
#include "repo/local_repository.h"
#include "repo/local_workspace.h"
#include "ui/chat/chat_view_state.h"
#include "ui/chat/message_list_model.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

// The model's change signals over a test: a reset must never show up.
struct ModelSignals
{
    // The spies connect here, so they count only what happens from now on. Create this after the
    // view has loaded, or its first rows are counted too.
    explicit ModelSignals(QAbstractItemModel *model)
        : inserted(model, &QAbstractItemModel::rowsInserted), removed(model, &QAbstractItemModel::rowsRemoved),
          moved(model, &QAbstractItemModel::rowsMoved), changed(model, &QAbstractItemModel::dataChanged),
          reset(model, &QAbstractItemModel::modelAboutToBeReset),
          layout(model, &QAbstractItemModel::layoutAboutToBeChanged)
    {
    }
    // The reset and layout spies are left alone on purpose: a check at the end of a test then
    // covers all its steps, not only the last one.
    void clear()
    {
        inserted.clear();
        removed.clear();
        moved.clear();
        changed.clear();
    }
    // The first rows of every dataChanged since the last clear.
    QList<int> changedRows() const
    {
        // A range counts by its top row alone, so a change of rows 2 to 4 gives just 2. Two
        // signals for the same row give two entries, which lets a comparison with a one-row list
        // also prove that the row was announced once.
        QList<int> rows;
        for (const auto &args : changed)
            rows << args.at(0).toModelIndex().row();
        return rows;
    }
    QSignalSpy inserted, removed, moved, changed, reset, layout;
};

QString textAt(const MessageListModel &model, int row)
{
    // The role yields a map. A message without a text gives an empty string here, so this helper
    // cannot tell a missing text from an empty one.
    return model.data(model.index(row), MessageListModel::MessageRole).toMap().value(u"text"_s).toString();
}

// A profile's repository whose next window load takes its snapshot at once but hands it over
// only on release(), as a slow store would.
class HeldRepository : public LocalDemoRepository
{
    Q_OBJECT

public:
    using LocalDemoRepository::LocalDemoRepository;
    // Set before the load that should be held. It applies to one load only.
    bool holdNext = false;

    QCoro::Task<QList<Message>> loadMessages(QString chatId, int limit, std::optional<int64_t> beforeSeq) override
    {
        // The flag is taken and cleared before the first suspension. A second load that starts
        // while this one waits therefore passes straight through.
        const bool hold = std::exchange(holdNext, false);
        // The read comes before the wait, so the list is already fixed: a message sent while the
        // load is held is not in it.
        QList<Message> list = co_await LocalDemoRepository::loadMessages(chatId, limit, beforeSeq);
        if (hold)
            co_await qCoro(this, &HeldRepository::release);
        co_return list;
    }

Q_SIGNALS:
    // The held load stays suspended until this is emitted, so a test that sets holdNext has to
    // emit it before waiting for that load.
    void release();
};

} // namespace

class TestChatViewState : public QObject
{
    Q_OBJECT

    AppStateFixture _fixture;
    std::unique_ptr<AppState> _state;
    RecordingUiHost _host;
    // Takes the address of the fixture's clock, so _fixture must stay declared above it: members
    // are built in order and destroyed in reverse.
    ManualViewTimers _timers{&_fixture.clock};
    UserProfile _alice, _boris, _vika;
    // Three people over one workspace. What one of them sends through their repository, the others
    // can read through theirs.
    std::unique_ptr<LocalDemoRepository> _asAlice, _asBoris, _asVika;

    // Dereferences _state, so it can be used only after init() has entered local mode and before
    // cleanup() drops the state.
    LocalWorkspace &ws() { return *_state->local(); }

    // The view looks through Alice's repository, so in these tests "me" is Alice, and messages
    // from Boris or Vika are incoming.
    std::unique_ptr<ChatViewState> open(const QString &chatId, bool standalone = true)
    {
        auto view = std::make_unique<ChatViewState>(*_asAlice, chatId, _state.get(), _fixture.clock, _timers,
                                                    standalone);
        view->start();
        // QTRY_VERIFY leaves the enclosing function with a plain return, which does not compile in
        // a function that returns a value. The lambda takes that return. After a timeout the test
        // is marked as failed but still gets its view.
        [&] { QTRY_VERIFY(!view->loading()); }();
        return view;
    }

    // Lets posted events arrive and the debounced reloads run, until nothing is left to do.
    void settle()
    {
        // Several rounds, because a reload can post events that lead to another one. Each round is
        // longer than the 80 and 150 ms delays tested in eventDebounce(). Together they pass five
        // seconds of timer time, so a typing notice or a highlight does not survive a call.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            _timers.advance(1000);
        }
        // Delivers what the last advance posted.
        QCoreApplication::processEvents();
    }

    // Sends n texts "<prefix> 1" … "<prefix> n", one second apart.
    QList<Message> send(LocalDemoRepository &from, const QString &chatId, int n, const QString &prefix = u"m"_s)
    {
        QList<Message> sent;
        for (int i = 1; i <= n; ++i) {
            // The clock moves before each send, so no two messages share a time. The result is
            // oldest first: sent[0] is "m 1" and sent[i] is "m i+1". With n = 0 nothing is sent
            // and the clock stands still.
            _fixture.clock.advance(1000);
            sent << from.sendTextSync(chatId, prefix + u' ' + QString::number(i));
        }
        return sent;
    }

    Chat direct() { return _asAlice->openDirectSync(_boris.id); }
    // Alice is a member as well, so the group has three members. The subtitle checks count on that
    // number.
    Chat group() { return _asAlice->createGroupSync(u"Team"_s, {_boris.id, _vika.id}); }

private Q_SLOTS:
    void init()
    {
        _state = _fixture.start();
        _host.installFor(*_state);
        // Has to finish before ws() is used below, since the profiles are created in the local
        // workspace.
        QCoro::waitFor(_state->enterLocal());
        _alice = ws().createProfile(u"Alice"_s, u"alice"_s);
        _boris = ws().createProfile(u"Boris"_s, u"boris"_s);
        _vika = ws().createProfile(u"Vika"_s, u"vika"_s);
        _asAlice = std::make_unique<LocalDemoRepository>(ws(), _alice.id);
        _asBoris = std::make_unique<LocalDemoRepository>(ws(), _boris.id);
        _asVika = std::make_unique<LocalDemoRepository>(ws(), _vika.id);
    }

    void cleanup()
    {
        // The repositories were built over the workspace, so they go before it is wiped and before
        // the state that owns it is dropped. Views are locals of the tests and are gone by now.
        _asAlice.reset();
        _asBoris.reset();
        _asVika.reset();
        RecordingUiHost::uninstall();
        QCoro::waitFor(_state->wipeLocal());
        _state.reset();
    }

    void firstOpenShowsNewestPageAndMarksRead()
    {
        const Chat chat = direct();
        const QList<Message> sent = send(*_asBoris, chat.id, 120);
        // The starting value: without it, the zero at the end would not prove that opening the
        // chat marked anything as read.
        QCOMPARE(QCoro::waitFor(_asAlice->getChat(chat.id))->unread, 120);

        auto view = open(chat.id);
        QCOMPARE(_state->activeChatId(), chat.id);
        QVERIFY(view->hasChat());
        QCOMPARE(view->error(), QString());
        QCOMPARE(view->title(), u"Boris"_s);
        QCOMPARE(view->subtitle(), ::tr(u"local_chat"_s));
        QVERIFY(view->hasMore());
        QCOMPARE(view->window().size(), 50);
        // window() runs oldest first. Of 120 messages the newest 50 are loaded, so it begins at
        // index 120 - 50 = 70.
        QCOMPARE(view->window().first().id, sent[70].id);
        // Newest at row 0, drawn at the bottom edge.
        const MessageListModel &model = *view->messages();
        // The model runs the other way: row r holds sent[119 - r], which puts sent[119] at row 0
        // and sent[70] at row 49.
        QCOMPARE(model.rowCount(), 50);
        QCOMPARE(model.idAt(0), sent.last().id);
        QCOMPARE(model.idAt(49), sent[70].id);
        QCOMPARE(model.data(model.index(0), MessageListModel::IsMineRole).toBool(), false);
        QCOMPARE(model.data(model.index(0), MessageListModel::SenderRole).toMap().value(u"displayName"_s),
                 u"Boris"_s);
        // The oldest loaded message always opens a day.
        QVERIFY(model.data(model.index(49), MessageListModel::NewDayRole).toBool());
        QCOMPARE(model.data(model.index(49), MessageListModel::DayLabelRole).toString(), ::tr(u"today"_s));
        // Polled, because marking as read may finish after the view has stopped loading.
        QTRY_COMPARE(QCoro::waitFor(_asAlice->getChat(chat.id))->unread, 0);

        // Destroying the view gives up the active chat, so nothing counts as open afterwards.
        view.reset();
        QCOMPARE(_state->activeChatId(), QString());
    }

    void errorStates_data()
    {
        QTest::addColumn<bool>("member");
        QTest::newRow("not a member") << false;
        QTest::newRow("no such chat") << true;
    }
    void errorStates()
    {
        QFETCH(bool, member);
        // Boris and Vika's chat, or an id nobody has.
        const QString chatId = member ? u"missing"_s : _asBoris->openDirectSync(_vika.id).id;
        auto view = open(chatId);
        QVERIFY(!view->hasChat());
        // Both cases give the same error, so the view does not reveal whether a chat exists that
        // Alice is not part of.
        QCOMPARE(view->error(), ::tr(u"error_not_member"_s));
        QCOMPARE(view->messages()->rowCount(), 0);
    }

    void tearDownOrder_data()
    {
        QTest::addColumn<bool>("otherChatTookOver");
        QTest::newRow("still ours") << false;
        QTest::newRow("another chat view took it") << true;
    }
    void tearDownOrder()
    {
        QFETCH(bool, otherChatTookOver);
        const Chat chat = direct();
        auto view = open(chat.id);
        QStringList steps;
        // The saver records whether the active chat was already cleared when it ran. It holds
        // steps by reference, and steps is declared after the view, so the view has to be reset
        // explicitly while steps still exists.
        view->setDraftSaver([&] { steps << u"draft"_s + (_state->activeChatId().isEmpty() ? u" after clear"_s : u""_s); });
        // Another view can become active before this one is destroyed. The old one must then leave
        // the new id alone.
        if (otherChatTookOver)
            _state->setActiveChatId(u"other"_s);
        view.reset();
        QCOMPARE(_state->activeChatId(), otherChatTookOver ? u"other"_s : QString());
        // In the first case the id is cleared and then the draft is saved, giving "draft after
        // clear". In the second nothing is cleared, so the saver still sees "other" and records
        // just "draft". The draft is saved once either way.
        QCOMPARE(steps, QStringList{otherChatTookOver ? u"draft"_s : u"draft after clear"_s});
    }

    void pagingBackToTheFirstMessage_data()
    {
        // The counts sit around the page size of 50: nothing, one short of a page, exactly a page,
        // one over, and several pages.
        QTest::addColumn<int>("count");
        QTest::newRow("empty") << 0;
        QTest::newRow("49") << 49;
        QTest::newRow("50") << 50;
        QTest::newRow("51") << 51;
        QTest::newRow("120") << 120;
        // Windows past a few hundred are read on the store's worker.
        QTest::newRow("320") << 320;
    }
    void pagingBackToTheFirstMessage()
    {
        QFETCH(int, count);
        const Chat chat = direct();
        const QList<Message> sent = send(*_asAlice, chat.id, count);
        auto view = open(chat.id);
        MessageListModel &model = *view->messages();
        ModelSignals changes(&model);
        // A full page means there may be more. With exactly 50 messages hasMore() is true although
        // nothing older exists, and only the next request finds that out.
        QCOMPARE(view->hasMore(), count >= 50);

        // Scrolling to the far end asks for older pages until there are none.
        for (int i = 0; i < 10 && view->hasMore(); ++i) {
            // Ten rounds are enough for the largest case: 320 messages start at 50, reach 300
            // after five pages and 320 after the sixth, which is short and ends the paging.
            const int before = model.rowCount();
            view->onScrolled(1000, 1200);
            QTRY_VERIFY(!view->loadingOlder());
            // With exactly 50 messages the older page is empty, no rows are inserted, and the spy
            // has no last entry to look at.
            if (model.rowCount() > before) {
                // Older rows come in at the far end, as one block.
                QCOMPARE(changes.inserted.last().at(1).toInt(), before);
            }
        }
        QVERIFY(!view->hasMore());
        QCOMPARE(model.rowCount(), count);
        // The limit follows the rows really loaded and not whole pages, but does not fall below
        // one page: 0 gives 50, 51 gives 51, 320 gives 320.
        QCOMPARE(view->limit(), std::max(50, count));
        if (count > 0)
            QCOMPARE(model.idAt(count - 1), sent.first().id);
        // Paging may only add rows. A reset, removal or move would disturb what the list has on
        // screen.
        QCOMPARE(changes.reset.size(), 0);
        QCOMPARE(changes.removed.size(), 0);
        QCOMPARE(changes.moved.size(), 0);
        // With nothing older, scrolling asks for nothing more.
        view->onScrolled(1000, 1200);
        // Asking again after the end would otherwise repeat an empty request on each scroll.
        QVERIFY(!view->loadingOlder());
        QCOMPARE(model.rowCount(), count);
    }

    // A page joins the window without reading it again; a reload under way meanwhile, which read
    // the window without the page, gives way to a new one, so neither is lost.
    void aPageDuringAReloadKeepsBothThePageAndNewMessages()
    {
        const Chat chat = direct();
        const QList<Message> sent = send(*_asBoris, chat.id, 420);
        auto view = open(chat.id);
        // Grows in pages of 50, so it stops at 350 and not at 320: large enough to be read on the
        // worker, with 70 older messages left for one more full page.
        while (view->messageCount() < 320) {
            view->onScrolled(1000, 1200);
            QTRY_VERIFY(!view->loadingOlder());
        }
        // 350 + 50 = 400, the size once the next page has joined.
        const int grown = view->messageCount() + int(ChatViewState::pageSize);
        MessageListModel &model = *view->messages();
        ModelSignals changes(&model);
        const int reloads = view->reloadsStarted();
        // Started without waiting for it, so that the new message and the older page can both
        // arrive while it is still reading.
        detach(view->reload());
        _fixture.clock.advance(1000);
        const Message fresh = _asBoris->sendTextSync(chat.id, u"fresh"_s);
        view->onScrolled(1000, 1200);
        QTRY_VERIFY(!view->loadingOlder());
        // Sending the message announced a change, which only arms a delayed reload. The test's
        // timers stand still until they are advanced, so this is what lets that reload start.
        _timers.advance(1000);
        QTRY_COMPARE(model.idAt(0), fresh.id);
        // The newest of the grown window, the page's rows among them.
        QTRY_COMPARE(model.rowCount(), grown);
        // With the new message at row 0, row r holds sent[420 - r]. Row 399 is therefore sent[21],
        // the oldest of the 400 newest among 421 messages.
        QCOMPARE(model.idAt(grown - 1), sent.at(420 - (grown - 1)).id);
        QCOMPARE(view->limit(), grown);
        QCOMPARE(changes.reset.size(), 0);
        // How many reloads are needed depends on when the worker's read ends, so the test asks
        // only for more than before and not for an exact number.
        QVERIFY(view->reloadsStarted() > reloads);
    }

    void aMessageSentDuringALongReadIsShown()
    {
        const Chat chat = direct();
        send(*_asBoris, chat.id, 320);
        auto view = open(chat.id);
        // Pages to the very end, so the limit is exactly 320 and the next message must push one
        // out.
        while (view->hasMore()) {
            view->onScrolled(1000, 1200);
            QTRY_VERIFY(!view->loadingOlder());
        }
        QCOMPARE(view->messageCount(), 320);
        MessageListModel &model = *view->messages();
        ModelSignals changes(&model);
        // The window is read on the worker; the message is written while that read may run.
        detach(view->reload());
        _fixture.clock.advance(1000);
        const Message fresh = _asBoris->sendTextSync(chat.id, u"fresh"_s);
        QCoreApplication::processEvents();
        // Starts the delayed reload that the new message armed, in case the first read had already
        // passed it by.
        _timers.advance(1000);
        QTRY_COMPARE(model.idAt(0), fresh.id);
        // The window stays the newest 320: the oldest row leaves, nothing is reset.
        QCOMPARE(model.rowCount(), 320);
        // One insertion even if two reloads delivered the message: the second finds its id already
        // there and adds nothing.
        QCOMPARE(changes.inserted.size(), 1);
        QCOMPARE(changes.reset.size(), 0);
    }

    void eventsChangeTheModelById()
    {
        const Chat chat = direct();
        const QList<Message> sent = send(*_asBoris, chat.id, 10);
        auto view = open(chat.id);
        // Opening marks messages as read, which can itself lead to a reload. That has to be over
        // before the spies connect, or its changes would be counted with the test's own.
        settle();
        MessageListModel &model = *view->messages();
        ModelSignals changes(&model);

        // A new message from Boris: one row at the newest end.
        _fixture.clock.advance(1000);
        const Message fresh = _asBoris->sendTextSync(chat.id, u"fresh"_s);
        settle();
        QCOMPARE(changes.inserted.size(), 1);
        // The arguments of rowsInserted are parent, first and last, so 0 and 0 mean a single row
        // at the newest end.
        QCOMPARE(changes.inserted.first().at(1).toInt(), 0);
        QCOMPARE(changes.inserted.first().at(2).toInt(), 0);
        QCOMPARE(model.idAt(0), fresh.id);
        QCOMPARE(model.rowCount(), 11);

        // An edit changes its row only (its neighbours keep their flags).
        changes.clear();
        QCoro::waitFor(_asBoris->editMessage(sent[6].id, u"edited"_s));
        settle();
        // Rows are looked up by id because the new message shifted them: with 11 messages sent[6]
        // is now at row 4.
        const int editedRow = model.rowOf(sent[6].id);
        QCOMPARE(changes.changedRows(), QList<int>{editedRow});
        QCOMPARE(textAt(model, editedRow), u"edited"_s);
        QCOMPARE(changes.inserted.size(), 0);

        // A reaction.
        changes.clear();
        QCoro::waitFor(_asBoris->toggleReaction(sent[2].id, u"👍"_s));
        settle();
        const int reactedRow = model.rowOf(sent[2].id);
        QCOMPARE(changes.changedRows(), QList<int>{reactedRow});
        QCOMPARE(model.data(model.index(reactedRow), MessageListModel::MessageRole)
                     .toMap().value(u"reactions"_s).toList().size(),
                 1);

        // Deleted for everyone: the row stays, as a deleted message, or goes; never a reset.
        changes.clear();
        QCoro::waitFor(_asBoris->deleteMessage(sent[4].id));
        settle();
        const int deletedRow = model.rowOf(sent[4].id);
        // Both outcomes are accepted, since the test fixes only that the change is made by id:
        // either one changed row or one removed row.
        if (deletedRow >= 0) {
            QCOMPARE(changes.changedRows(), QList<int>{deletedRow});
            QVERIFY(model.data(model.index(deletedRow), MessageListModel::IsDeletedRole).toBool());
        } else {
            QCOMPARE(changes.removed.size(), 1);
        }

        // Hidden for me: the row goes, the rest stay where they were.
        changes.clear();
        // Row numbers grow towards older messages, so +1 is the message drawn above, here sent[7].
        // Its id is kept because its row number changes when sent[8] goes.
        const QString above = model.idAt(model.rowOf(sent[8].id) + 1);
        QCoro::waitFor(_asAlice->deleteForMe({sent[8].id}));
        settle();
        QCOMPARE(changes.removed.size(), 1);
        QCOMPARE(model.rowOf(sent[8].id), -1);
        QVERIFY(model.rowOf(above) >= 0);
        QCOMPARE(changes.reset.size(), 0);
        // These two spies are not emptied by clear(), so the checks cover the edit, the reaction
        // and the deletion as well.
        QCOMPARE(changes.layout.size(), 0);

        // Another chat's change reaches nothing here.
        changes.clear();
        const int reloads = view->reloadsStarted();
        // Emitted for a chat id the view does not show. The count of started reloads proves that
        // the event is dropped and does not merely lead to a reload without changes.
        ws().emit(MessagesChanged{u"elsewhere"_s});
        settle();
        QCOMPARE(view->reloadsStarted(), reloads);
    }

    void repliesResolveAndJump()
    {
        const Chat chat = direct();
        // There will be 63 messages in all, so the newest 50 begin at early[13]. The first one
        // lies outside the window, the target inside.
        const QList<Message> early = send(*_asBoris, chat.id, 60, u"early"_s);
        _fixture.clock.advance(1000);
        const Message inWindowTarget = _asBoris->sendTextSync(chat.id, u"target"_s);
        _fixture.clock.advance(1000);
        const Message farReply = _asAlice->sendTextSync(chat.id, u"about the first"_s, early.first().id);
        _fixture.clock.advance(1000);
        // The only reply to the target, and so the reason why refs() must hold it. The view finds
        // it through the chat, not through this variable.
        const Message nearReply = _asAlice->sendTextSync(chat.id, u"about the target"_s, inWindowTarget.id);

        auto view = open(chat.id);
        settle();
        MessageListModel &model = *view->messages();
        // A target beyond the window is asked for; one inside it is taken from the list.
        QVERIFY(view->refs().contains(early.first().id));
        QVERIFY(view->refs().contains(inWindowTarget.id));
        const int farRow = model.rowOf(farReply.id);
        // The quoted text is available although the quoted message is not in the list: it was
        // fetched on its own and its row was never added.
        QCOMPARE(model.data(model.index(farRow), MessageListModel::ReplyToRole).toMap().value(u"text"_s),
                 u"early 1"_s);
        QCOMPARE(model.data(model.index(farRow), MessageListModel::ReplyNameRole).toString(), u"Boris"_s);
        QVERIFY(model.data(model.index(farRow), MessageListModel::CanTapReplyRole).toBool());

        // Not in the window: nothing to scroll to.
        QSignalSpy scrolls(view.get(), &ChatViewState::scrollToMessage);
        // Knowing the quoted message is not enough for a jump. It needs a row in the window, so
        // the user gets a notice instead.
        view->jumpTo(early.first().id);
        QCOMPARE(_host.snacks, QStringList{::tr(u"message_not_loaded"_s)});
        QCOMPARE(scrolls.size(), 0);
        // In the window, but its row is not built.
        view->jumpTo(inWindowTarget.id);
        // The second notice: a row that exists in the model but has not been built by the list
        // cannot be scrolled to either.
        QCOMPARE(_host.snacks.size(), 2);

        // Built: scrolled to and highlighted for 1200 ms.
        view->rowBuilt(inWindowTarget.id, true);
        QSignalSpy highlight(view.get(), &ChatViewState::highlightIdChanged);
        view->jumpTo(inWindowTarget.id);
        QCOMPARE(scrolls.size(), 1);
        QCOMPARE(scrolls.first().at(0).toString(), inWindowTarget.id);
        QCOMPARE(scrolls.first().at(1).toInt(), model.rowOf(inWindowTarget.id));
        QCOMPARE(view->highlightId(), inWindowTarget.id);
        QVERIFY(model.data(model.index(model.rowOf(inWindowTarget.id)), MessageListModel::HighlightedRole).toBool());
        // The timer is checked on both sides of its end: at 1199 ms the highlight stands, one
        // millisecond later it is gone.
        _timers.advance(1199);
        QCOMPARE(view->highlightId(), inWindowTarget.id);
        _timers.advance(1);
        QCOMPARE(view->highlightId(), QString());
        QVERIFY(!model.data(model.index(model.rowOf(inWindowTarget.id)), MessageListModel::HighlightedRole).toBool());
        // Once when the highlight is set and once when it is cleared, with no change in between.
        QCOMPARE(highlight.size(), 2);
        Q_UNUSED(nearReply);
    }

    void jumpToADayNotLoaded()
    {
        const Chat chat = direct();
        // Day one: 20 messages; then 500 on the next day.
        const QList<Message> dayOne = send(*_asBoris, chat.id, 20, u"old"_s);
        // Exactly one day further, so the second batch falls on the next date and the calendar has
        // two days to offer.
        _fixture.clock.advance(24 * 3600 * 1000);
        send(*_asBoris, chat.id, 500, u"new"_s);
        auto view = open(chat.id);
        settle();
        // The window holds only messages of the second day, so the jump has to load the rest
        // first.
        QCOMPARE(view->messages()->rowCount(), 50);

        QSignalSpy picker(view.get(), &ChatViewState::datePickerRequested);
        view->pickDate(dayOne.first().createdAt);
        // The days are gathered asynchronously, so the request for the picker comes some time
        // after the call.
        QTRY_COMPARE(picker.size(), 1);
        const QVariantMap request = picker.first().first().toMap();
        const QDate first = dayOne.first().createdAt.date();
        // Only days that have messages are listed, and there are two. The range runs from the
        // first message's day to today by the test's clock.
        QCOMPARE(request.value(u"days"_s).toList().size(), 2);
        QCOMPARE(request.value(u"initial"_s).toDate(), first);
        QCOMPARE(request.value(u"first"_s).toDate(), first);
        QCOMPARE(request.value(u"last"_s).toDate(), _fixture.clock.now().date());

        ModelSignals changes(view->messages());
        QSignalSpy reveal(view.get(), &ChatViewState::revealRow);
        QSignalSpy scrolls(view.get(), &ChatViewState::scrollToMessage);
        view->jumpToDate(first.startOfDay());
        QTRY_COMPARE(reveal.size(), 1);
        // The limit may exceed what exists: it is at least 530 while the chat has 520 messages.
        // All of them are loaded, yet hasMore() is still true.
        QVERIFY(view->limit() >= 530);
        QVERIFY(view->hasMore());
        const MessageListModel &model = *view->messages();
        QCOMPARE(model.rowCount(), 520);
        // The first message of the day is the target. It is the oldest of all and so has the last
        // row, 519.
        QCOMPARE(reveal.first().first().toInt(), model.rowOf(dayOne.first().id));
        QCOMPARE(changes.reset.size(), 0);
        // The view builds the row; the jump follows.
        view->rowBuilt(dayOne.first().id, true);
        // Only now, after rowBuilt(): the view first asks for the row to be revealed and keeps the
        // jump waiting until the list reports it as built.
        QCOMPARE(scrolls.size(), 1);
        QCOMPARE(view->highlightId(), dayOne.first().id);
    }

    void searchInsideTheChat_data()
    {
        // No value means that the prompt was cancelled, which differs from an answer of blanks,
        // though neither leads to a search.
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::addColumn<QStringList>("found"); // texts, newest first; empty: no sheet
        QTest::newRow("cancelled") << std::optional<QString>() << QStringList();
        QTest::newRow("blank") << std::optional<QString>(u"   "_s) << QStringList();
        QTest::newRow("two hits") << std::optional<QString>(u"APPLE"_s)
                                  << QStringList{u"apple juice"_s, u"Apple pie"_s};
        // The dash stands for a sheet that opens with no rows. An empty list is already taken for
        // "no sheet at all".
        QTest::newRow("none") << std::optional<QString>(u"cherry"_s) << QStringList{u"-"_s};
    }
    void searchInsideTheChat()
    {
        QFETCH(std::optional<QString>, answer);
        QFETCH(QStringList, found);
        const Chat chat = direct();
        _asBoris->sendTextSync(chat.id, u"Apple pie"_s);
        _fixture.clock.advance(1000);
        _asAlice->sendTextSync(chat.id, u"banana"_s);
        _fixture.clock.advance(1000);
        _asBoris->sendTextSync(chat.id, u"apple juice"_s);
        // The same word elsewhere is not found here.
        _asBoris->sendTextSync(_asBoris->openDirectSync(_vika.id).id, u"apple"_s);
        auto view = open(chat.id);
        QSignalSpy results(view.get(), &ChatViewState::searchResultsReady);
        // Queued before the search starts, so that the answer is there when the prompt is shown.
        _host.promptAnswers.push_back(answer);
        view->searchInChat();
        QTRY_COMPARE(_host.prompts.size(), 1);
        QCOMPARE(_host.prompts.first().title, ::tr(u"search_in_chat"_s));
        QCOMPARE(_host.prompts.first().hint, ::tr(u"search_hint"_s));
        QCOMPARE(_host.prompts.first().maxLength, 100);
        if (found.isEmpty()) {
            // A result that was wrongly sent would arrive with the posted events, so these run
            // before the count is checked.
            QCoreApplication::processEvents();
            QCOMPARE(results.size(), 0);
            return;
        }
        QTRY_COMPARE(results.size(), 1);
        const QVariantList rows = results.first().first().toList();
        if (found == QStringList{u"-"_s}) {
            QVERIFY(rows.isEmpty());
            return;
        }
        QStringList previews;
        for (const QVariant &row : rows)
            previews << row.toMap().value(u"preview"_s).toString();
        // "APPLE" finds both spellings, the later message first. The banana message and the one in
        // Boris and Vika's chat stay out.
        QCOMPARE(previews, found);
        // Today's messages: the name and the time once.
        QCOMPARE(rows.first().toMap().value(u"line"_s).toString(),
                 u"Boris · "_s + QCoro::waitFor(_asAlice->getMessage(rows.first().toMap().value(u"id"_s).toString()))
                                     ->createdAt.toString(u"HH:mm"_s));
    }

    void typingNamesInOrderAndExpiry()
    {
        const Chat chat = group();
        auto view = open(chat.id);
        settle();
        // The group's normal subtitle, which must come back once nobody is typing.
        const QString members = ::tr(u"members_count"_s, {{u"n"_s, 3}});
        QCOMPARE(view->subtitle(), members);
        QVERIFY(!view->subtitleHighlighted());
        QSignalSpy subtitle(view.get(), &ChatViewState::subtitleChanged);

        const auto typing = [&](const UserProfile &who) {
            ws().emit(TypingEvent{chat.id, who.id});
            // The view gets workspace events through the event loop, so without this the notice
            // would not have arrived before the clock moves on.
            QCoreApplication::processEvents();
        };
        typing(_boris);
        _timers.advance(1000);
        typing(_vika);
        _timers.advance(1000);
        // Boris again: he keeps his place before Vika.
        typing(_boris);
        // My own notice and another chat's are not shown.
        typing(_alice);
        ws().emit(TypingEvent{u"elsewhere"_s, _vika.id});
        QCoreApplication::processEvents();
        QCOMPARE(view->subtitle(), ::tr(u"typing_named"_s, {{u"name"_s, u"Boris, Vika"_s}}));
        QVERIFY(view->subtitleHighlighted());
        // In the order in which they began, not of their latest notice: Boris's second one does
        // not move him behind Vika.
        QCOMPARE(view->typingUserIds(), (QStringList{_boris.id, _vika.id}));

        // Five seconds after the last notice everything has expired, also what ends just now.
        _timers.advance(4999);
        // Counted from Boris's first notice, Vika's came at 1000 ms and Boris's last at 2000 ms.
        // At 6999 ms both names still stand and at 7000 ms both go, so the names leave together,
        // five seconds after the last notice.
        QCOMPARE(view->subtitle(), ::tr(u"typing_named"_s, {{u"name"_s, u"Boris, Vika"_s}}));
        _timers.advance(1);
        QCOMPARE(view->subtitle(), members);
        QVERIFY(view->typingUserIds().isEmpty());
        // At least one change when the typing starts and one when it ends. Changes of the names in
        // between may add more.
        QVERIFY(subtitle.size() >= 2);
    }

    void typingInADirectChat()
    {
        const Chat chat = direct();
        auto view = open(chat.id);
        ws().emit(TypingEvent{chat.id, _boris.id});
        // With only one other person the text needs no name, unlike in a group.
        QTRY_COMPARE(view->subtitle(), ::tr(u"typing"_s));
        _timers.advance(5000);
        QCOMPARE(view->subtitle(), ::tr(u"local_chat"_s));
    }

    void anUndecryptableMessage()
    {
        const Chat chat = direct();
        send(*_asBoris, chat.id, 2);
        // Built by hand and put straight into the store, because sending through a repository
        // gives a readable message. Its text is left unset.
        Message broken;
        broken.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        broken.chatId = chat.id;
        // Taken from the store so that the message comes after the two already sent and lands at
        // row 0.
        broken.seq = ws().store().nextSeq(chat.id);
        broken.senderId = _boris.id;
        broken.createdAt = _fixture.clock.now();
        broken.encrypted = true;
        broken.decryptFailed = true;
        auto view = open(chat.id);
        settle();
        ModelSignals changes(view->messages());
        ws().store().insertMessage(broken);
        // The insertion bypasses the repository, so the test announces the change itself. The view
        // then reloads as it would for a real message.
        ws().emit(MessagesChanged{chat.id});
        settle();
        const MessageListModel &model = *view->messages();
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.idAt(0), broken.id);
        const QVariantMap map = model.data(model.index(0), MessageListModel::MessageRole).toMap();
        QCOMPARE(map.value(u"decryptFailed"_s).toBool(), true);
        // The text must be missing and not merely empty, so that the row cannot be taken for a
        // message with nothing in it.
        QVERIFY(!map.value(u"text"_s).isValid());
        QCOMPARE(changes.inserted.size(), 1);
        QCOMPARE(changes.reset.size(), 0);
    }

    void pinnedBarOverTheWindow()
    {
        const Chat chat = direct();
        const QList<Message> sent = send(*_asBoris, chat.id, 5);
        auto view = open(chat.id);
        QCOMPARE(view->pinnedCount(), 0);
        // Three of the five are pinned, with a gap, so the bar cannot pass by just taking the
        // newest messages of the window.
        for (const int i : {0, 2, 3})
            QCoro::waitFor(_asAlice->setPinned(sent[i].id, true));
        settle();
        QCOMPARE(view->pinnedCount(), 3);
        QCOMPARE(view->pinnedTitle(), ::tr(u"pinned_n"_s, {{u"n"_s, 3}}));
        QCOMPARE(view->pinnedId(), sent[3].id);
        // Texts count from 1, so sent[3] reads "m 4". It is the newest of the pinned messages, and
        // the bar shows that one.
        QCOMPARE(view->pinnedPreview(), u"m 4"_s);

        QSignalSpy sheet(view.get(), &ChatViewState::pinnedListReady);
        view->menuAction(u"pinned"_s);
        QTRY_COMPARE(sheet.size(), 1);
        const QVariantList rows = sheet.first().first().toList();
        QCOMPARE(rows.size(), 3);
        // The sheet starts with the same message as the bar.
        QCOMPARE(rows.first().toMap().value(u"id"_s).toString(), sent[3].id);

        view->unpin(sent[3].id);
        settle();
        QCOMPARE(view->pinnedCount(), 2);
        // With the newest pin gone, the bar moves on to the next older one.
        QCOMPARE(view->pinnedId(), sent[2].id);
    }

    void headerByChatKind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("standalone");
        // Holds the translation key, not the text. It is translated in the test itself.
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("savedFlat");
        QTest::newRow("direct") << u"direct"_s << true << u"local_chat"_s << false;
        QTest::newRow("group") << u"group"_s << false << u"members_count"_s << false;
        QTest::newRow("saved, page") << u"saved"_s << true << u"saved_desc"_s << false;
        // Saved messages are flat only in a pane. The row above has the same chat as a page of its
        // own and expects false.
        QTest::newRow("saved, pane") << u"saved"_s << false << u"saved_desc"_s << true;
    }
    void headerByChatKind()
    {
        QFETCH(QString, kind);
        QFETCH(bool, standalone);
        QFETCH(QString, subtitle);
        QFETCH(bool, savedFlat);
        const Chat chat = kind == u"direct" ? direct() : kind == u"group" ? group() : QCoro::waitFor(_asAlice->openSaved());
        auto view = open(chat.id, standalone);
        // The count is passed for each kind of chat so that one line serves all the rows. It is
        // the size of the group.
        QCOMPARE(view->subtitle(), ::tr(subtitle, {{u"n"_s, 3}}));
        QCOMPARE(view->savedFlat(), savedFlat);
        QCOMPARE(view->isGroup(), kind == u"group");
        // Local mode: no calls, no group notice, no previews, no lock.
        QVERIFY(!view->canCall());
        QVERIFY(!view->groupNotice());
        QVERIFY(!view->previewsOn());
        QVERIFY(!view->subtitleLock());
        QStringList values;
        for (const QVariant &item : view->menuItems())
            values << item.toMap().value(u"value"_s).toString();
        // The menu is the same for the three kinds of chat here, and its order matters: the check
        // below finds the mute entry at index 1.
        QCOMPARE(values, (QStringList{u"info"_s, u"mute"_s, u"pinned"_s}));

        // Mute: the label follows after the reload.
        view->menuAction(u"mute"_s);
        // The menu action only asks the repository for the change. The label turns to "unmute"
        // when the resulting reload has run.
        settle();
        QVERIFY(view->muted());
        QCOMPARE(view->menuItems().at(1).toMap().value(u"label"_s).toString(), ::tr(u"unmute"_s));
    }

    void eventDebounce_data()
    {
        // Steps "<ms after the previous step>:<event>", M = this chat's messages changed,
        // O = another chat's, C = chats changed, P = a bulk presence change.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("reloadAfter"); // ms after the last step; -1: none
        // Each event starts the 80 ms again. The last one comes at 120 ms, so the reload starts at
        // 200 ms and not at 80.
        QTest::newRow("five messages changes 30 ms apart")
            << QStringList{u"0:M"_s, u"30:M"_s, u"30:M"_s, u"30:M"_s, u"30:M"_s} << 80;
        // The later event decides: the reload due at 80 ms is put off to 20 + 150 = 170 ms.
        QTest::newRow("chats changed 20 ms after messages") << QStringList{u"0:M"_s, u"20:C"_s} << 150;
        // The other way round the wait gets shorter: 20 + 80 = 100 ms, and no second reload
        // follows at 150 ms.
        QTest::newRow("messages changed 20 ms after chats") << QStringList{u"0:C"_s, u"20:M"_s} << 80;
        QTest::newRow("another chat") << QStringList{u"0:O"_s} << -1;
        QTest::newRow("bulk presence") << QStringList{u"0:P"_s} << -1;
    }
    void eventDebounce()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, reloadAfter);
        const Chat chat = direct();
        send(*_asAlice, chat.id, 3);
        auto view = open(chat.id);
        settle();
        // Opening and settling have started reloads of their own, so the test compares with this
        // count and not with zero.
        const int before = view->reloadsStarted();
        QSignalSpy subtitle(view.get(), &ChatViewState::subtitleChanged);
        for (const QString &step : std::as_const(steps)) {
            // The time passes before the event is sent: "20:C" moves the timers by 20 ms and then
            // emits C.
            _timers.advance(step.section(u':', 0, 0).toInt());
            const QString kind = step.section(u':', 1);
            if (kind == u"M")
                ws().emit(MessagesChanged{chat.id});
            else if (kind == u"O")
                ws().emit(MessagesChanged{u"other"_s});
            else if (kind == u"C")
                ws().emit(ChatsChanged{});
            else
                ws().emit(PresenceChanged{QString()});
            QCoreApplication::processEvents();
            // An event never starts a reload by itself. It only arms the timer, so the count must
            // not move during the steps.
            QCOMPARE(view->reloadsStarted(), before);
        }
        if (reloadAfter < 0) {
            _timers.advance(10'000);
            QCOMPARE(view->reloadsStarted(), before);
            // An event that does not concern this chat must not refresh the header either.
            QCOMPARE(subtitle.size(), 0);
            return;
        }
        // One millisecond before the end nothing has started, and the next one starts exactly one
        // reload.
        _timers.advance(reloadAfter - 1);
        QCOMPARE(view->reloadsStarted(), before);
        _timers.advance(1);
        QCOMPARE(view->reloadsStarted(), before + 1);
        // A long wait afterwards shows that all the steps were merged into that one reload and
        // none is left over.
        _timers.advance(10'000);
        QCOMPARE(view->reloadsStarted(), before + 1);
    }

    // A reload that started earlier but ends later must not put its older window back.
    void aNewerReloadWins()
    {
        const Chat chat = direct();
        send(*_asBoris, chat.id, 3);
        // Declared before the view, so it outlives it. open() is not used because it builds its
        // view over _asAlice, which cannot hold a load back.
        HeldRepository held(ws(), _alice.id);
        ChatViewState view(held, chat.id, _state.get(), _fixture.clock, _timers);
        view.start();
        QTRY_VERIFY(!view.loading());
        // No reload may be pending here, or it could use up holdNext in place of the one below.
        settle();

        held.holdNext = true;
        // QCoro tasks start running at once, so this reload is under way before "fresh" is sent.
        // The task is kept so the test can wait for its end later.
        QCoro::Task<void> older = view.reload();
        _fixture.clock.advance(1000);
        const Message fresh = _asBoris->sendTextSync(chat.id, u"fresh"_s);
        // The second reload is not held and finishes first. The debounce timers are not advanced,
        // so the reload armed by the new message does not interfere.
        QCoro::waitFor(view.reload());
        QCOMPARE(view.messages()->idAt(0), fresh.id);
        // The older snapshot (without "fresh") finishes last and is dropped.
        Q_EMIT held.release();
        // Waits until the older reload has really ended. Checking sooner would pass even if it put
        // its list back afterwards.
        QCoro::waitFor(std::move(older));
        QCOMPARE(view.messages()->idAt(0), fresh.id);
        // Three messages and "fresh". The older snapshot would have left three.
        QCOMPARE(view.messages()->rowCount(), 4);
    }
};

// HeldRepository and the test class use Q_OBJECT inside a .cpp file, so the moc output has to be
// included at its end for both to link.
VARNEL_TEST(TestChatViewState)
#include "test_chat_view_state.moc"
