// SPDX-License-Identifier: GPL-3.0-or-later
#include "local_chats_fixture.h"
#include "scripted_file_picker.h"
#include "test_files.h"
#include "test_registry.h"

#include "i18n.h"
#include "ui/chat/attachment_files.h"
#include "ui/chat/attachment_opener.h"
#include "ui/chat/delete_plan.h"
#include "ui/chat/message_actions.h"
#include "ui/chat/message_list_model.h"
#include "ui/chat/message_menu_actions.h"
#include "ui/chat/message_selection.h"
#include "ui/chat/message_values.h"

#include <QClipboard>
#include <QCoro/QCoroSignal>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// Alice's repository whose attachment paths can fail once or wait to be released, counting the
// calls that reach it.
class CountingRepository : public LocalDemoRepository
{
    Q_OBJECT

public:
    using LocalDemoRepository::LocalDemoRepository;
    // Counts entries to attachmentPath(), so a call that later throws or is still held is counted
    // too. A test compares it before and after to tell a cached answer from a new fetch.
    int calls = 0;
    // One-shot, like holdNext: the call that reads the flag also clears it, so a test sets it
    // again for each failure it wants.
    bool failNext = false;
    bool holdNext = false;

    // The order is count, hold, fail, answer. A held call looks at failNext only once it has been
    // released, so the flag may be set while the call waits.
    QCoro::Task<QString> attachmentPath(Attachment attachment) override
    {
        // Counted before any suspension, so a test sees a held call in the total without releasing
        // it first.
        ++calls;
        // The flag is cleared before the wait starts. A second call that got here meanwhile would
        // not be held: it would run through and raise the count, which is how a missing share
        // between two resolves would show up.
        if (std::exchange(holdNext, false))
            co_await qCoro(this, &CountingRepository::release);
        // Throws inside the coroutine, so the exception reaches whoever awaits the task and not
        // the code that merely created it.
        if (std::exchange(failNext, false))
            throw RepositoryException(u"error_offline"_s);
        // The path is built from the id alone, so the expected value can be written down in the
        // test: id "a.bin" gives "/files/a.bin".
        co_return u"/files/"_s + attachment.id;
    }

Q_SIGNALS:
    // Emitted by the test to resume a held attachmentPath(). A held call that never gets it stays
    // suspended, and waiting for its task would not end.
    void release();
};

// Keeps the order of the actions, so comparing the result checks the order of the menu entries as
// well as their presence.
QStringList keysOf(const QList<MenuAction> &actions)
{
    QStringList keys;
    for (const MenuAction &a : actions)
        keys << a.key;
    return keys;
}

// The id equals the name, so two calls with the same name describe the same attachment to a cache
// keyed by id, and different names describe different ones.
Attachment file(const QString &name = u"a.bin"_s)
{
    Attachment attachment;
    attachment.id = name;
    attachment.name = name;
    attachment.mime = u"application/octet-stream"_s;
    return attachment;
}

// Looks the row up by id on each call and reads it through the model's role. Inside a QTRY_ macro
// this gives the current state even if the row has moved or changed since the last poll.
QVariantMap rowMessage(const ChatViewState &view, const QString &id)
{
    const MessageListModel &model = *view.messages();
    return model.data(model.index(model.rowOf(id)), MessageListModel::MessageRole).toMap();
}

} // namespace

// What the menu offers and what its actions do, over the real local repository of three
// profiles: what one profile does, another sees.
class TestMessageActions : public QObject
{
    Q_OBJECT

    LocalChatsFixture _f;

    // The members are destroyed in reverse order: actions, then selection, then view. Both later
    // members are given a raw pointer to the view, so the view has to stay declared first.
    struct Opened
    {
        std::unique_ptr<ChatViewState> view;
        std::unique_ptr<MessageSelection> selection;
        std::unique_ptr<MessageActions> actions;
    };

    // Wires one view to its selection and actions the way the tests need them. The raw pointers
    // handed out here stay valid when the result is returned, because moving a unique_ptr does not
    // move the object it owns.
    Opened open(const QString &chatId, MessengerRepository *repo = nullptr)
    {
        Opened o;
        o.view = _f.open(chatId, repo);
        o.selection = std::make_unique<MessageSelection>();
        o.selection->setChat(o.view.get());
        o.actions = std::make_unique<MessageActions>();
        o.actions->setChat(o.view.get());
        o.actions->setSelection(o.selection.get());
        return o;
    }

    // Runs one action and waits until it ended.
    static void run(MessageActions &actions, const std::function<void()> &start)
    {
        // The spy has to exist before start() runs: an action may emit finished before start()
        // returns, and a spy made afterwards would miss it.
        QSignalSpy finished(&actions, &MessageActions::finished);
        start();
        // wait() reacts only to a new emission. Without this check an action that had already
        // ended would sit out the five seconds and then fail.
        if (finished.isEmpty())
            QVERIFY(finished.wait(5000));
    }

    // Sends the named files as one message and returns that message as the sender's repository
    // stores it, with the attachment ids it was given. The files are created in dir, which belongs
    // to the caller.
    Message sendFilesAs(LocalDemoRepository &from, const QString &chatId, const QStringList &names, QTemporaryDir &dir)
    {
        QList<PickedFile> files;
        for (const QString &name : names) {
            const QString path = dir.filePath(name);
            // The content of each file is its own name, so a test can tell from a saved copy which
            // attachment it came from: "one.txt" contains the text one.txt.
            writeTestFile(path, name.toUtf8());
            // The size is taken from the name's length in UTF-16 units, which matches the bytes
            // written only for ASCII names. Keep test names ASCII.
            files << PickedFile{path, name, qint64(name.size()), u"application/octet-stream"_s};
        }
        // Only a single file ending in .png is sent as an image; in a group of files it keeps the
        // generic type.
        if (names.size() == 1 && names.first().endsWith(u".png"))
            files.first().mime = u"image/png"_s;
        // waitFor() runs an event loop until the task ends, so the message is stored before the
        // next line reads it back.
        QCoro::waitFor(from.sendFiles(chatId, files));
        // A page of one message, so its last element is the one just sent, provided nobody else
        // writes to the chat in between.
        return QCoro::waitFor(from.loadMessages(chatId, 1, std::nullopt)).constLast();
    }

private Q_SLOTS:
    // Qt Test calls init() and cleanup() around each data row, not just each test, so rows do not
    // see each other's chats or messages.
    void init() { _f.start(); }
    void cleanup()
    {
        // The handler installed by the open test captures that test's locals by reference. It has
        // to be dropped here, once the test function has returned and those locals are gone.
        system_open::setHandler({});
        _f.stop();
    }

    void menuByMessageState_data()
    {
        QTest::addColumn<bool>("mine");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text"); // "-" for none
        QTest::addColumn<bool>("decryptFailed");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<int>("attachments");
        QTest::addColumn<QStringList>("keys");
        // The status column is an int, so the enum values are converted here and cast back to
        // MessageStatus in the test.
        const auto sent = int(MessageStatus::sent), pending = int(MessageStatus::pending),
                   failed = int(MessageStatus::failed);
        QTest::newRow("own, sent") << true << sent << u"hi"_s << false << false << 0
                                   << QStringList{"reply", "copy", "edit", "forward", "pin", "select", "delete"};
        // Compared with the sent row, a pending message loses only "edit".
        QTest::newRow("own, pending") << true << pending << u"hi"_s << false << false << 0
                                      << QStringList{"reply", "copy", "forward", "pin", "select", "delete"};
        // A failed message can be edited again and gains "retry", placed between "pin" and
        // "select".
        QTest::newRow("own, failed") << true << failed << u"hi"_s << false << false << 0
                                     << QStringList{"reply", "copy", "edit", "forward", "pin", "retry", "select", "delete"};
        QTest::newRow("the peer's") << false << sent << u"hi"_s << false << false << 0
                                    << QStringList{"reply", "copy", "forward", "pin", "select", "delete"};
        // The message is the viewer's own and has a file, yet copy, edit, forward and save are all
        // missing: a failed decryption overrules what the sender and the attachment would
        // otherwise allow.
        QTest::newRow("not decrypted, with a file") << true << sent << u"-"_s << true << false << 1
                                                    << QStringList{"reply", "pin", "select", "delete"};
        // With no text there is nothing to copy, the attachments bring "save", and the pinned
        // state replaces "pin" with "unpin" in the same place.
        QTest::newRow("pinned files, no text") << false << sent << u"-"_s << false << true << 2
                                               << QStringList{"reply", "forward", "unpin", "save", "select", "delete"};
        // Here the text is present but empty, unlike "-". The owner can still edit the caption,
        // but there is no "copy".
        QTest::newRow("own empty caption") << true << sent << QString() << false << false << 1
                                           << QStringList{"reply", "edit", "forward", "pin", "save", "select", "delete"};
    }
    void menuByMessageState()
    {
        QFETCH(bool, mine);
        QFETCH(int, status);
        QFETCH(QString, text);
        QFETCH(bool, decryptFailed);
        QFETCH(bool, pinned);
        QFETCH(int, attachments);
        QFETCH(QStringList, keys);
        Message message;
        message.id = u"m"_s;
        message.senderId = mine ? u"me"_s : u"peer"_s;
        message.status = MessageStatus(status);
        // "-" leaves the optional without a value. A null QString in the table still differs from
        // "-", so it sets an optional that holds an empty string.
        if (text != u"-")
            message.text = text;
        message.decryptFailed = decryptFailed;
        message.pinned = pinned;
        for (int i = 0; i < attachments; ++i)
            message.attachments << file(u"f%1"_s.arg(i));
        // The second argument is the viewer's id. The message counts as the viewer's own when
        // senderId equals it, which is what the mine column controls above.
        const QList<MenuAction> actions = menuActions(message, u"me"_s);
        QCOMPARE(keysOf(actions), keys);
        // Labels are the translations of the keys themselves, with one exception: the key "save"
        // is shown with the text of "save_as".
        for (const MenuAction &a : actions)
            QCOMPARE(a.label, ::tr(a.key == u"save" ? u"save_as"_s : a.key));

        // The same message is reused, so each state in the table is also checked as deleted, and
        // deletion has to win over all of them.
        message.deleted = true;
        QVERIFY(menuActions(message, u"me"_s).isEmpty());
    }

    void quickReactionsAndTheirValues()
    {
        // The comparison covers the order too, as this is the order in which the reactions are
        // offered.
        QCOMPARE(quickReactions(), (QStringList{u"\U0001F44D"_s, u"\u2764\uFE0F"_s, u"\U0001F602"_s, u"\U0001F62E"_s,
                                                u"\U0001F622"_s, u"\U0001F525"_s}));
        // This heart is two code points, U+2764 and the variation selector U+FE0F. Both have to
        // survive the round trip, or the reaction would no longer equal the emoji in the quick
        // list.
        QCOMPARE(reactionValue(u"\u2764\uFE0F"_s), u"react:\u2764\uFE0F"_s);
        QCOMPARE(reactionOf(u"react:\u2764\uFE0F"_s), u"\u2764\uFE0F"_s);
        // A value without the reaction prefix gives an empty string. That keeps plain menu keys
        // and reactions apart, since trigger() accepts both.
        QCOMPARE(reactionOf(u"reply"_s), QString());
    }

    // who: "alice" or "boris" views the chat; senders of the messages to delete.
    void deletePlan_data()
    {
        QTest::addColumn<QString>("chat");
        QTest::addColumn<QString>("viewer");
        QTest::addColumn<QStringList>("senders");
        QTest::addColumn<bool>("checkbox");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("forEveryone");
        // The only row where deletion for everyone is the default; there is no checkbox because
        // there is no choice to make.
        QTest::newRow("saved messages") << u"saved"_s << u"alice"_s << QStringList{"alice", "alice"} << false << QString()
                                        << true;
        QTest::newRow("direct, own only") << u"direct"_s << u"alice"_s << QStringList{"alice"} << true
                                          << ::tr(u"delete_also_for"_s, {{u"name"_s, u"Boris"_s}}) << false;
        // One message by somebody else is enough to take the checkbox away in a direct chat, even
        // with an own message beside it.
        QTest::newRow("direct, mixed") << u"direct"_s << u"alice"_s << QStringList{"alice", "boris"} << false
                                       << QString() << false;
        // The owner gets the checkbox for messages written by others. An ordinary member, in the
        // next two rows, gets it only for an own message.
        QTest::newRow("group owner, others'") << u"group"_s << u"alice"_s << QStringList{"boris", "vika"} << true
                                              << ::tr(u"delete_for_everyone"_s) << false;
        QTest::newRow("group member, another's") << u"group"_s << u"boris"_s << QStringList{"vika"} << false
                                                 << QString() << false;
        QTest::newRow("group member, own") << u"group"_s << u"boris"_s << QStringList{"boris"} << true
                                           << ::tr(u"delete_for_everyone"_s) << false;
    }
    void deletePlan()
    {
        QFETCH(QString, chat);
        QFETCH(QString, viewer);
        QFETCH(QStringList, senders);
        QFETCH(bool, checkbox);
        QFETCH(QString, label);
        QFETCH(bool, forEveryone);
        // Qt Test runs the _data function before init(), so the table cannot hold fixture ids. It
        // holds short names, which are turned into ids here.
        const QHash<QString, QString> ids{{u"alice"_s, _f.alice.id}, {u"boris"_s, _f.boris.id}, {u"vika"_s, _f.vika.id}};
        QString chatId;
        if (chat == u"saved")
            chatId = QCoro::waitFor(_f.asAlice->openSaved()).id;
        else if (chat == u"direct")
            chatId = _f.direct().id;
        else
            chatId = _f.group().id;
        // The chat is read through the viewer's own repository, so the plan is made from what that
        // profile knows about it.
        LocalDemoRepository &repo = viewer == u"alice" ? *_f.asAlice : *_f.asBoris;
        const Chat seen = *QCoro::waitFor(repo.getChat(chatId));
        QList<Message> messages;
        // These messages are never sent. The plan needs only their chat and sender, and their ids
        // are simply their positions, "0", "1" and so on.
        for (const QString &sender : senders)
            messages << Message{.id = QString::number(messages.size()), .chatId = chatId, .senderId = ids[sender]};

        const DeletePlan plan = planDelete(seen, messages, ids[viewer]);
        QCOMPARE(plan.checkboxVisible, checkbox);
        QCOMPARE(plan.checkboxLabel, label);
        QCOMPARE(plan.forEveryoneDefault, forEveryone);
        // One message has a title of its own without a number; for two, the plural text gets n =
        // 2.
        QCOMPARE(plan.title, senders.size() == 1 ? ::tr(u"delete_message_q"_s)
                                                 : ::tr(u"delete_messages_q"_s, {{u"n"_s, int(senders.size())}}));
        QCOMPARE(plan.text, ::tr(senders.size() == 1 ? u"delete_message_sure"_s : u"delete_messages_sure"_s));
        // Without a chat nothing can be deleted for all, not even a message the viewer wrote.
        QVERIFY(!canDeleteForAll(std::nullopt, messages.first(), ids[viewer]));
    }

    void resolveCachesOnlyPaths()
    {
        CountingRepository repo(*_f.state->local(), _f.alice.id);
        AttachmentPathCache cache;
        cache.setRepository(&repo);

        // A failed fetch comes out of resolve() as nullopt instead of an exception, and it must
        // not be remembered, or the attachment would stay unavailable after the connection
        // returns.
        repo.failNext = true;
        QCOMPARE(QCoro::waitFor(cache.resolve(file())), std::nullopt);
        QVERIFY(!cache.isCached(u"a.bin"_s));
        QCOMPARE(QCoro::waitFor(cache.resolve(file())), std::optional<QString>(u"/files/a.bin"_s));
        // One call that failed and one that succeeded. The third resolve below leaves the count at
        // 2, so it was answered from the cache.
        QCOMPARE(repo.calls, 2);
        QVERIFY(cache.isCached(u"a.bin"_s));
        QCOMPARE(QCoro::waitFor(cache.resolve(file())), std::optional<QString>(u"/files/a.bin"_s));
        QCOMPARE(repo.calls, 2);

        // Two calls while the first fetch runs share it.
        repo.holdNext = true;
        // A QCoro task starts running as soon as it is created, so the first resolve is already
        // held in the repository when the second begins.
        QCoro::Task<std::optional<QString>> first = cache.resolve(file(u"b.bin"_s));
        QCoro::Task<std::optional<QString>> second = cache.resolve(file(u"b.bin"_s));
        // Two calls from before plus one shared fetch. A second fetch for b.bin would make it 4,
        // as only the first is held.
        QCOMPARE(repo.calls, 3);
        // Has to come before the waits below: waiting for a task that is still held would never
        // return.
        Q_EMIT repo.release();
        QCOMPARE(QCoro::waitFor(std::move(first)), std::optional<QString>(u"/files/b.bin"_s));
        QCOMPARE(QCoro::waitFor(std::move(second)), std::optional<QString>(u"/files/b.bin"_s));
        QCOMPARE(repo.calls, 3);
    }

    void openGoesThroughTheSafeOpener_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("handled"); // whether a program takes it
        QTest::addColumn<bool>("launched"); // whether the system was asked to open it
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("offeredSave");
        QTest::newRow("image") << u"photo.png"_s << true << true << false << false;
        QTest::newRow("document") << u"report.pdf"_s << true << true << false << false;
        // Only the last suffix decides. The user is asked first and the system handler is not
        // called, although it would have accepted the file.
        QTest::newRow("program behind a document's name") << u"invoice.pdf.exe"_s << true << false << true << false;
        // The system is asked and declines, so launched is true here as well, and the save dialog
        // follows as the way out.
        QTest::newRow("no program for it") << u"notes.xyz"_s << false << true << false << true;
    }
    void openGoesThroughTheSafeOpener()
    {
        QFETCH(QString, name);
        QFETCH(bool, handled);
        QFETCH(bool, launched);
        QFETCH(bool, asked);
        QFETCH(bool, offeredSave);
        ScopedFilePicker picker;
        QList<QUrl> asks;
        // Takes the place of the system's opener: it records the URL and answers as the row says.
        // It refers to locals of this test, so it must not outlive them.
        system_open::setHandler([&](const QUrl &url) {
            asks << url;
            return handled;
        });
        const Chat chat = _f.direct();
        QTemporaryDir dir;
        // Boris sends before the chat is opened, so the message exists when the view starts.
        const Message message = sendFilesAs(*_f.asBoris, chat.id, {name}, dir);
        Opened o = open(chat.id);
        AttachmentFiles files;
        files.setRepository(o.view->repository());
        const QVariantMap attachment = message_values::fromAttachment(message.attachments.first());

        run(*o.actions, [&] { o.actions->openAttachment(&files, attachment); });
        // The URL has to end in the attachment's original name, since the name's suffix is what
        // the system picks a program by.
        QCOMPARE(asks.size() == 1 && asks.first().fileName() == name, launched);
        QCOMPARE(!_f.host.chooses.isEmpty(), asked);
        // The first element of a recorded question is its text, which has to name the full file
        // name with its real suffix.
        if (asked)
            QCOMPARE(_f.host.chooses.first().first, ::tr(u"risky_file_warning"_s, {{u"name"_s, name}}));
        QCOMPARE(picker->asked.size(), offeredSave ? 1 : 0);
        if (offeredSave)
            QCOMPARE(picker->asked.first().fileName, std::optional<QString>(name));
    }

    void saveAsksOncePerAttachment()
    {
        ScopedFilePicker picker;
        const Chat chat = _f.direct();
        QTemporaryDir dir, target;
        const Message message = sendFilesAs(*_f.asBoris, chat.id, {u"one.txt"_s, u"two.txt"_s, u"three.txt"_s}, dir);
        Opened o = open(chat.id);
        // The answers are queued in order, one for each dialog: a path, a cancel, a path.
        // Cancelling the second file must not stop the third from being asked about.
        picker.choose({target.filePath(u"first.txt"_s)});
        picker.cancel();
        picker.choose({target.filePath(u"third.txt"_s)});

        run(*o.actions, [&] { o.actions->trigger(message.id, u"save"_s); });
        QCOMPARE(picker->asked.size(), 3);
        QCOMPARE(picker->asked[1].fileName, std::optional<QString>(u"two.txt"_s));
        QCOMPARE(picker->asked[2].dialogTitle, std::optional<QString>(::tr(u"save_as"_s)));
        // The contents show which attachment went where: the first target holds "one.txt", and the
        // third holds "three.txt" and not the cancelled "two.txt".
        QCOMPARE(readTestFile(target.filePath(u"first.txt"_s)), QByteArray("one.txt"));
        QCOMPARE(readTestFile(target.filePath(u"third.txt"_s)), QByteArray("three.txt"));
        // Two notes for three dialogs: a cancelled save says nothing.
        QCOMPARE(_f.host.snacks, (QStringList{::tr(u"saved_to"_s, {{u"path"_s, target.filePath(u"first.txt"_s)}}),
                                              ::tr(u"saved_to"_s, {{u"path"_s, target.filePath(u"third.txt"_s)}})}));
    }

    void forwardSelectionToTwoChats()
    {
        const Chat chat = _f.direct();
        const Chat team = _f.group();
        const Chat saved = QCoro::waitFor(_f.asAlice->openSaved());
        const QList<Message> sent = _f.send(*_f.asBoris, chat.id, {u"first"_s, u"second"_s, u"third"_s});
        Opened o = open(chat.id);
        QSignalSpy picker(o.actions.get(), &MessageActions::forwardPickerRequested);

        // Going round twice with the same objects shows that a finished forward leaves nothing
        // behind that disturbs the next one.
        for (const Chat &to : {team, saved}) {
            // Selected newest first on purpose: the ids requested below must come in chat order,
            // sent[0] before sent[2], whatever the order of the clicks.
            o.selection->select(sent[2].id);
            o.selection->select(sent[0].id);
            run(*o.actions, [&] { o.actions->forwardSelected(); });
            QCOMPARE(picker.size(), 1);
            const QStringList ids = picker.first().at(0).toStringList();
            QCOMPARE(ids, (QStringList{sent[0].id, sent[2].id}));
            QStringList offered;
            for (const QVariant &row : picker.first().at(1).toList())
                offered << row.toMap().value(u"id"_s).toString();
            // The chat the messages come from is offered as a target too, along with the group and
            // the saved messages.
            QVERIFY(offered.contains(chat.id) && offered.contains(team.id) && offered.contains(saved.id));
            QVERIFY(picker.first().at(2).toBool());
            // Both records are emptied before forwardTo(), so the checks after it, and those of
            // the next round, see only new entries.
            picker.clear();
            _f.host.snacks.clear();

            run(*o.actions, [&] { o.actions->forwardTo(ids, to.id, true); });
            // A successful forward ends the selection; the failing one at the end of this test has
            // to leave it alone.
            QVERIFY(!o.selection->selecting());
            QCOMPARE(_f.host.snacks, QStringList{::tr(u"forwarded"_s)});
        }
        // Vika sees them in the group, oldest first, as Boris's.
        const QList<Message> inTeam = QCoro::waitFor(_f.asVika->loadMessages(team.id, 10, std::nullopt));
        QCOMPARE(inTeam.size(), 2);
        QCOMPARE(inTeam[0].text, std::optional<QString>(u"first"_s));
        QCOMPARE(inTeam[1].text, std::optional<QString>(u"third"_s));
        // The forwarded message names its original author, Boris, and not Alice, who forwarded it.
        QCOMPARE(inTeam[1].forwardedFromId, std::optional<QString>(_f.boris.id));
        QCOMPARE(QCoro::waitFor(_f.asAlice->loadMessages(saved.id, 10, std::nullopt)).size(), 2);

        // A chat that is not mine: the error, and the selection stays.
        o.selection->select(sent[1].id);
        _f.host.snacks.clear();
        // A direct chat between Boris and Vika, so Alice's repository has to refuse to write to
        // it.
        const Chat theirs = _f.asBoris->openDirectSync(_f.vika.id);
        run(*o.actions, [&] { o.actions->forwardTo({sent[1].id}, theirs.id, true); });
        QCOMPARE(_f.host.snacks, QStringList{::tr(u"error_not_member"_s)});
        QVERIFY(o.selection->selecting());
    }

    void deleteForEveryoneReachesThePeer()
    {
        const Chat chat = _f.direct();
        const QList<Message> mine = _f.send(*_f.asAlice, chat.id, {u"oops"_s, u"fine"_s});
        const QList<Message> theirs = _f.send(*_f.asBoris, chat.id, {u"hers"_s});
        Opened o = open(chat.id);
        QSignalSpy dialog(o.actions.get(), &MessageActions::deleteDialogRequested);

        // Called without run(), as the dialog request is expected before trigger() returns.
        // Nothing is deleted yet; that takes a separate deleteMessages() with the user's choice.
        o.actions->trigger(mine[0].id, u"delete"_s);
        QCOMPARE(dialog.size(), 1);
        QCOMPARE(dialog.first().at(0).toStringList(), QStringList{mine[0].id});
        const QVariantMap plan = dialog.first().at(1).toMap();
        QVERIFY(plan.value(u"checkboxVisible"_s).toBool());
        QCOMPARE(plan.value(u"checkboxLabel"_s).toString(), ::tr(u"delete_also_for"_s, {{u"name"_s, u"Boris"_s}}));

        o.selection->select(mine[0].id);
        // The second argument is the state of the checkbox: true deletes for everyone, false only
        // for Alice.
        run(*o.actions, [&] { o.actions->deleteMessages({mine[0].id}, true); });
        QVERIFY(!o.selection->selecting());
        const std::optional<Message> seen = QCoro::waitFor(_f.asBoris->getMessage(mine[0].id));
        // Boris's repository may have dropped the message or kept it marked as deleted; either
        // counts as gone.
        QVERIFY(!seen || seen->deleted);

        // Mixed senders: the box is not offered, and deleting leaves Boris's copy alone.
        o.selection->select(mine[1].id);
        o.selection->select(theirs[0].id);
        dialog.clear();
        // Plans for the whole selection at once, here one message of Alice's and one of Boris's,
        // so the plan differs from the one for her message alone.
        o.actions->confirmDeleteSelected();
        QCOMPARE(dialog.size(), 1);
        QVERIFY(!dialog.first().at(1).toMap().value(u"checkboxVisible"_s).toBool());
        run(*o.actions, [&] { o.actions->deleteMessages(dialog.first().at(0).toStringList(), false); });
        _f.settle();
        // The list follows the repository with a delay, so this is polled. A negative row means
        // the message is no longer in Alice's list.
        QTRY_VERIFY(o.view->messages()->rowOf(theirs[0].id) < 0);
        const std::optional<Message> kept = QCoro::waitFor(_f.asBoris->getMessage(theirs[0].id));
        QVERIFY(kept && !kept->deleted);
        QCOMPARE(kept->text, std::optional<QString>(u"hers"_s));
    }

    void pinAndReactShowInTheList()
    {
        const Chat chat = _f.direct();
        const QList<Message> sent = _f.send(*_f.asBoris, chat.id, {u"pin me"_s});
        Opened o = open(chat.id);
        const QString id = sent[0].id;

        run(*o.actions, [&] { o.actions->trigger(id, u"pin"_s); });
        // The action's end only means that the repository took the change. The view hears about it
        // separately, hence the settling and polling before the list is read.
        _f.settle();
        QTRY_VERIFY(rowMessage(*o.view, id).value(u"pinned"_s).toBool());
        QCOMPARE(o.view->pinnedCount(), 1);
        // The menu is built from the view's own copy of the message, so "unpin" appears only after
        // the change has come back to the window.
        QCOMPARE(keysOf(menuActions(o.view->window().first(), _f.alice.id)).contains(u"unpin"_s), true);

        const QString heart = u"\u2764\uFE0F"_s;
        // A reaction travels through trigger() as a value, like a menu key, and is told apart by
        // its prefix.
        run(*o.actions, [&] { o.actions->trigger(id, reactionValue(heart)); });
        _f.settle();
        QTRY_COMPARE(rowMessage(*o.view, id).value(u"reactions"_s).toList().size(), 1);
        const QVariantMap reaction = rowMessage(*o.view, id).value(u"reactions"_s).toList().first().toMap();
        QCOMPARE(reaction.value(u"emoji"_s).toString(), heart);
        // Boris sees both.
        const std::optional<Message> seen = QCoro::waitFor(_f.asBoris->getMessage(id));
        QVERIFY(seen->pinned);
        QCOMPARE(seen->reactions.size(), 1);
        // The reaction belongs to Alice although the message is Boris's.
        QCOMPARE(seen->reactions.first().userId, _f.alice.id);

        // The bubble's chip toggles it off again.
        run(*o.actions, [&] { o.actions->react(id, heart); });
        _f.settle();
        QTRY_VERIFY(rowMessage(*o.view, id).value(u"reactions"_s).toList().isEmpty());
    }

    void replyEditCopySelectAndTheMenu()
    {
        const Chat chat = _f.direct();
        const QList<Message> sent = _f.send(*_f.asAlice, chat.id, {u"mine"_s});
        Opened o = open(chat.id);
        const QString id = sent[0].id;
        QSignalSpy reply(o.actions.get(), &MessageActions::replyRequested);
        QSignalSpy edit(o.actions.get(), &MessageActions::editRequested);
        QSignalSpy menu(o.actions.get(), &MessageActions::menuRequested);

        // Even an action that only emits a request ends with finished, so run() works for it as
        // well.
        run(*o.actions, [&] { o.actions->trigger(id, u"reply"_s); });
        QCOMPARE(reply.size(), 1);
        QCOMPARE(reply.first().at(0).toString(), id);
        run(*o.actions, [&] { o.actions->trigger(id, u"edit"_s); });
        QCOMPARE(edit.size(), 1);
        o.actions->reply(id);
        // The direct call and the menu entry lead to the same signal, so the count goes from 1 to
        // 2.
        QCOMPARE(reply.size(), 2);

        run(*o.actions, [&] { o.actions->trigger(id, u"copy"_s); });
        QCOMPARE(QGuiApplication::clipboard()->text(), u"mine"_s);
        // The exact list also proves that the reply and edit requests before it showed no note.
        QCOMPARE(_f.host.snacks, QStringList{::tr(u"copied"_s)});

        run(*o.actions, [&] { o.actions->trigger(id, u"select"_s); });
        QVERIFY(o.selection->contains(id));

        o.actions->openMenu(id, QPointF(10, 20), false);
        QCOMPARE(menu.size(), 1);
        // The arguments are the message id, the entries as a list of maps, and the position, which
        // is passed on unchanged.
        QCOMPARE(menu.first().at(1).toList().first().toMap().value(u"key"_s), u"reply"_s);
        QCOMPARE(menu.first().at(2).toPointF(), QPointF(10, 20));
        // A deleted message has no menu.
        QCoro::waitFor(_f.asAlice->deleteMessage(id));
        _f.settle();
        // A deleted message may leave the window or stay there marked. isEmpty() is tested first
        // because first() needs an element.
        QTRY_VERIFY(o.view->window().isEmpty() || o.view->window().first().deleted);
        o.actions->openMenu(id, QPointF(10, 20), true);
        // Still 1: openMenu() emits nothing for it.
        QCOMPARE(menu.size(), 1);
    }

    void mentionFindsTheUser_data()
    {
        QTest::addColumn<bool>("inGroup");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("found"); // "" for nobody
        QTest::newRow("member, other case") << true << u"BORIS"_s << u"boris"_s;
        // Vika is not part of the direct chat with Boris, so she can only be found by searching
        // beyond the members.
        QTest::newRow("not a member: the search") << false << u"vika"_s << u"vika"_s;
        QTest::newRow("nobody") << true << u"nobody"_s << QString();
        // A search for "vik" may well return Vika, but only a user whose name matches in full
        // counts.
        QTest::newRow("search hit with another name only") << false << u"vik"_s << QString();
    }
    void mentionFindsTheUser()
    {
        QFETCH(bool, inGroup);
        QFETCH(QString, name);
        QFETCH(QString, found);
        const Chat chat = inGroup ? _f.group() : _f.direct();
        Opened o = open(chat.id);
        QSignalSpy profile(o.actions.get(), &MessageActions::profileRequested);
        run(*o.actions, [&] { o.actions->openMention(name); });
        if (found.isEmpty()) {
            QCOMPARE(_f.host.snacks, QStringList{::tr(u"user_not_found"_s)});
            QCOMPARE(profile.size(), 0);
            return;
        }
        // Works for the two names used in the found column; another user in the table needs a
        // branch here.
        const UserProfile &user = found == u"boris" ? _f.boris : _f.vika;
        QCOMPARE(profile.size(), 1);
        QCOMPARE(profile.first().at(0).toString(), user.id);
        // The profile page names the user: no snack in front of it.
        QVERIFY(_f.host.snacks.isEmpty());
    }
};

VARNEL_TEST(TestMessageActions)
#include "test_message_actions.moc"
