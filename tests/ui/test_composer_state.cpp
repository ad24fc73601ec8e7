// SPDX-License-Identifier: GPL-3.0-or-later
#include "composer_fixture.h"
#include "test_registry.h"

#include "i18n.h"
#include "ui/chat/composer_mentions.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

// The composer's state against a local profile: the keys it takes, mentions, the draft over the
// chat view's life, sending, editing, and a failed edit.
class TestComposerState : public QObject
{
    Q_OBJECT

    ComposerFixture _f;

    // In the group, one message of Boris's and then one of Alice's.
    struct Group
    {
        Chat chat;
        Message fromBoris;
        Message mine;
    };
    // The clock moves on before each send, so the two messages get different times and a fixed
    // order. Alice's comes last, which makes it both the newest message and her last own one; the
    // Up key tests depend on that.
    Group groupWithMessages()
    {
        Group g;
        g.chat = _f.group();
        _f.fixture.clock.advance(1000);
        g.fromBoris = _f.asBoris->sendTextSync(g.chat.id, u"from boris"_s);
        _f.fixture.clock.advance(1000);
        g.mine = _f.asAlice->sendTextSync(g.chat.id, u"mine"_s);
        return g;
    }

private Q_SLOTS:
    // Qt Test runs init() and cleanup() around every data row, not once per test function, so each
    // row starts from a fresh profile, chat and clipboard text of its own.
    void init() { _f.setUp(); }
    void cleanup() { _f.tearDown(); }

    // A row reads as a situation, a key and an outcome. "mode" is entered first and "field" is
    // then typed over whatever that mode put there. "handled" is the expected result of onKey(),
    // where false lets the key go on to the field or the screen, and "action" picks the branch of
    // checks in keys().
    void keys_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("enterToSend");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("autoRepeat");
        QTest::addColumn<bool>("handled");
        QTest::addColumn<QString>("action");

        // The modifiers and keys are held as int because QTestData checks each value against the
        // type of its column. A bare Qt::Key in an int column would stop the run, hence also the
        // int(...) casts in the rows.
        const int none = Qt::NoModifier;
        const int shift = Qt::ShiftModifier;
        const int ctrl = Qt::ControlModifier;
        const int meta = Qt::MetaModifier;
        const int enter = Qt::Key_Return;
        // The suggestions win over enter-to-send, with either key.
        QTest::newRow("mention Enter") << "" << "@" << true << enter << none << false << true << "mention";
        // Qt reports the keypad's Enter as Key_Enter, a different code from Key_Return. The option
        // is off in this row, so the mention is shown not to depend on it.
        QTest::newRow("mention keypad Enter") << "" << "@" << false << int(Qt::Key_Enter) << none << false << true
                                              << "mention";
        QTest::newRow("mention Tab") << "" << "@b" << true << int(Qt::Key_Tab) << none << false << true << "mention";
        QTest::newRow("Tab without suggestions") << "" << "hi" << true << int(Qt::Key_Tab) << none << false << false
                                                 << "none";
        // Paste is the composer's; Ctrl+Shift+V is the field's.
        QTest::newRow("Ctrl+V") << "" << "a " << true << int(Qt::Key_V) << ctrl << false << true << "paste";
        QTest::newRow("Meta+V") << "" << "a " << true << int(Qt::Key_V) << meta << false << true << "paste";
        QTest::newRow("Shift+Insert") << "" << "a " << true << int(Qt::Key_Insert) << shift << false << true
                                      << "paste";
        // The text is expected to stay "a " because no real field is attached here to receive the
        // key that the composer lets go.
        QTest::newRow("Ctrl+Shift+V") << "" << "a " << true << int(Qt::Key_V) << (ctrl | shift) << false << false
                                      << "none";
        QTest::newRow("Enter sends") << "" << "hello" << true << enter << none << false << true << "send";
        // "handled" is true although nothing happens: if the key were passed on, the field would
        // add a line break to the three spaces.
        QTest::newRow("Enter on blank: nothing, no break") << "" << "   " << true << enter << none << false << true
                                                           << "none";
        QTest::newRow("Shift+Enter breaks") << "" << "hello" << true << enter << shift << false << false << "none";
        QTest::newRow("Enter with the option off") << "" << "hello" << false << enter << none << false << false
                                                   << "none";
        // The one row where takesKey() and onKey() must differ. takesKey() is expected to be true
        // and onKey() false, so the key is kept from shortcuts and still gets to the field.
        QTest::newRow("held Enter repeats into the field") << "" << "hello" << true << enter << none << true
                                                           << false << "none";
        QTest::newRow("Enter sends the reply") << "reply" << "answer" << true << enter << none << false << true
                                               << "send";
        QTest::newRow("Esc leaves a reply") << "reply" << "kept" << true << int(Qt::Key_Escape) << none << false
                                            << true << "cancel";
        // The field text equals the message being edited, so the row also shows that leaving an
        // edit empties the field even when nothing was changed.
        QTest::newRow("Esc leaves an edit") << "edit" << "mine" << true << int(Qt::Key_Escape) << none << false
                                            << true << "cancel";
        QTest::newRow("Esc alone reaches the screen") << "" << "" << true << int(Qt::Key_Escape) << none << false
                                                      << false << "none";
        QTest::newRow("Up on empty edits the last own") << "" << "" << true << int(Qt::Key_Up) << none << false
                                                        << true << "edit";
        QTest::newRow("Up with text moves the caret") << "" << "x" << true << int(Qt::Key_Up) << none << false
                                                      << false << "none";
        // Typing "" over the loaded text leaves an empty field with the edit still open. An empty
        // field alone is therefore not enough for Up to start an edit.
        QTest::newRow("Up during an edit") << "edit" << "" << true << int(Qt::Key_Up) << none << false << false
                                           << "none";
        QTest::newRow("a letter") << "" << "hi" << true << int(Qt::Key_A) << none << false << false << "none";
    }
    void keys()
    {
        QFETCH(QString, mode);
        QFETCH(QString, field);
        QFETCH(bool, enterToSend);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, autoRepeat);
        QFETCH(bool, handled);
        QFETCH(QString, action);

        const Group g = groupWithMessages();
        _f.enterToSend = enterToSend;
        // The clipboard outlives a single test, so it is set for every row. Paste rows then expect
        // "a " to become "a clip".
        QGuiApplication::clipboard()->setText(u"clip"_s);
        OpenComposer c = _f.open(g.chat.id);
        if (mode == u"reply")
            c->startReply(g.fromBoris.id);
        else if (mode == u"edit")
            c->startEdit(g.mine.id);
        // type() sets the whole text of the field rather than adding to it. It has to follow
        // startEdit(), which loads the message's own text and would otherwise overwrite the row's.
        c.type(field);
        const int before = int(_f.messages(g.chat.id).size());

        // The shortcut override takes a held Enter too: its repeats must reach the field.
        if (key != Qt::Key_Up)
            QCOMPARE(c->takesKey(key, modifiers), handled || (autoRepeat && key == Qt::Key_Return));
        // takesKey() has to be asked before this call, because onKey() changes the state behind
        // the answer: once Esc has left a reply, the next Esc is no longer taken. Up is left out
        // of the takesKey() check.
        QCOMPARE(c->onKey(key, modifiers, autoRepeat), handled);
        _f.settle();

        const QList<Message> after = _f.messages(g.chat.id);
        // Both "@" and "@b" end as "@boris ", since Boris is the first candidate for either. The
        // space after the name ends the query, which is why no mention is active afterwards.
        if (action == u"mention") {
            QCOMPARE(c->text(), u"@boris "_s);
            QVERIFY(!c->mentionActive());
        } else if (action == u"paste") {
            // The pasted text may arrive after onKey() has returned, so this check waits instead
            // of comparing once.
            QTRY_COMPARE(c->text(), field + u"clip"_s);
        } else if (action == u"send") {
            QCOMPARE(after.size(), before + 1);
            QCOMPARE(after.last().text, field);
            // Checked for plain sends too: without a reply the new message must carry no reply id
            // at all, not an empty one.
            QCOMPARE(after.last().replyToId, mode == u"reply" ? std::optional(g.fromBoris.id) : std::nullopt);
            QCOMPARE(c->text(), QString());
            QVERIFY(!c->replying());
        } else if (action == u"cancel") {
            QVERIFY(!c->replying() && !c->editing());
            // An edit takes its text with it; a reply leaves the field alone.
            QCOMPARE(c->text(), mode == u"edit" ? QString() : field);
        } else if (action == u"edit") {
            QVERIFY(c->editing());
            QCOMPARE(c->editTarget()->id, g.mine.id);
            QCOMPARE(c->text(), u"mine"_s);
        } else {
            // For a key that is passed on, neither the text nor the mode may have changed, so a
            // reply or an edit that was open is still open.
            QCOMPARE(c->text(), field);
            QCOMPARE(c->editing(), mode == u"edit");
            QCOMPARE(c->replying(), mode == u"reply");
        }
        // Starting or leaving an edit must not add a message either, so the count is checked for
        // every action but a send.
        if (action != u"send")
            QCOMPARE(after.size(), before);
    }

    // From the newest back, the chat holds Boris's message, Alice's deleted one and then "mine".
    // Up has to pass over the first two, so taking the newest message, or the newest of Alice's
    // without looking at deletion, would fail here.
    void upSkipsDeletedAndOthers()
    {
        const Group g = groupWithMessages();
        _f.fixture.clock.advance(1000);
        const Message gone = _f.asAlice->sendTextSync(g.chat.id, u"gone"_s);
        QCoro::waitFor(_f.asAlice->deleteMessage(gone.id));
        _f.fixture.clock.advance(1000);
        _f.asBoris->sendTextSync(g.chat.id, u"newest, not mine"_s);
        OpenComposer c = _f.open(g.chat.id);
        QVERIFY(c->onKey(Qt::Key_Up, Qt::NoModifier, false));
        QCOMPARE(c->editTarget()->id, g.mine.id);

        // Nothing of mine at all: the key goes on.
        const Chat other = _f.direct();
        _f.asBoris->sendTextSync(other.id, u"only boris"_s);
        OpenComposer d = _f.open(other.id);
        // The field is empty here as well, but with no own message to edit onKey() returns false
        // and the state stays out of edit mode.
        QVERIFY(!d->onKey(Qt::Key_Up, Qt::NoModifier, false));
        QVERIFY(!d->editing());
    }

    // The caret is an index in UTF-16 units, and the query is what lies between the "@" and the
    // caret. In "hi @bo" with the caret at 6, the "@" is at 3 and the query is "bo". Rows that
    // expect no mention leave the query empty, and it is not compared.
    void mentionPattern_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("query");
        const QString letters32(32, u'a');
        QTest::newRow("@ at the start") << "@" << 1 << true << "";
        QTest::newRow("after a space") << "hi @bo" << 6 << true << "bo";
        QTest::newRow("after a line break") << "hi\n@vi" << 6 << true << "vi";
        // A bare "@" is an active mention with an empty query, which differs from no mention at
        // all. That is why queryAt() returns an optional and not a plain string.
        QTest::newRow("after a tab") << "hi\t@" << 4 << true << "";
        QTest::newRow("after a letter") << "hi@bo" << 5 << false << "";
        // Only the text before the caret counts: with the caret at 3 the query is "bo", whatever
        // follows it.
        QTest::newRow("caret before the end") << "@bo and" << 3 << true << "bo";
        QTest::newRow("caret after a space") << "@bo " << 4 << false << "";
        QTest::newRow("a line break ends it") << "@bo\n" << 4 << false << "";
        // The longest query is 32 characters, so with the "@" the caret stands at 33. One letter
        // more gives no mention at all instead of a query cut to 32.
        QTest::newRow("32 letters") << u"@"_s + letters32 << 33 << true << letters32;
        QTest::newRow("33 letters") << u"@"_s + letters32 + u'a' << 34 << false << "";
        QTest::newRow("underscore and digits") << "@a_1" << 4 << true << "a_1";
        // queryAt() hands the query on as typed. Case is evened out later, in candidates(), as the
        // "BO" row of mentionRanking shows.
        QTest::newRow("case kept") << "@Bo" << 3 << true << "Bo";
        QTest::newRow("other letters end it") << "@бо" << 3 << false << "";
        QTest::newRow("no caret") << "@bo" << -1 << false << "";
    }
    void mentionPattern()
    {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(bool, active);
        QFETCH(QString, query);
        // has_value() is compared first and ends the test on a mismatch, so the optional is read
        // only when it holds a query.
        const std::optional<QString> found = composer_mentions::queryAt(text, caret);
        QCOMPARE(found.has_value(), active);
        if (active)
            QCOMPARE(*found, query);
    }

    void mentionRanking_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("userNames");
        // For "bo", boris and bond begin with it, zed follows because the display name is "Bob
        // Zed", and abot has it only inside. Within a rank the member order stays. Bonnie is left
        // out for lack of a user name, and bob_me because that member is the current user.
        QTest::newRow("user names first, then display names, then inside") << "bo"
                                                                          << QStringList{u"boris"_s, u"bond"_s, u"zed"_s, u"abot"_s};
        QTest::newRow("lower-cased query") << "BO" << QStringList{u"boris"_s, u"bond"_s, u"zed"_s, u"abot"_s};
        // An empty query matches everyone who can be mentioned, and the list stops at six. Without
        // the current user and Bonnie there are seven such members, so m3 is the one cut off.
        QTest::newRow("empty: the first six in member order")
            << "" << QStringList{u"boris"_s, u"zed"_s, u"abot"_s, u"bond"_s, u"m1"_s, u"m2"_s};
        QTest::newRow("nobody") << "qq" << QStringList{};
    }
    void mentionRanking()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, userNames);
        const auto member = [](const QString &id, const QString &name, const QString &display) {
            ChatMember m;
            m.userId = id;
            m.user.id = id;
            m.user.username = name;
            m.user.displayName = display;
            return m;
        };
        // zed and abot stand before bond on purpose: a result in plain member order would differ
        // from the ranked one.
        const QList<ChatMember> members = {
            member(u"me"_s, u"bob_me"_s, u"Me"_s),     member(u"1"_s, u"boris"_s, u"Boris"_s),
            member(u"2"_s, QString(), u"Bonnie"_s),    member(u"3"_s, u"zed"_s, u"Bob Zed"_s),
            member(u"4"_s, u"abot"_s, u"Abbot"_s),     member(u"5"_s, u"bond"_s, u"James"_s),
            member(u"6"_s, u"m1"_s, u"M1"_s),          member(u"7"_s, u"m2"_s, u"M2"_s),
            member(u"8"_s, u"m3"_s, u"M3"_s),
        };
        QStringList names;
        // A member without a user name would show up in this list as an empty string, so the
        // comparison also catches Bonnie being offered.
        for (const UserProfile &user : composer_mentions::candidates(members, u"me"_s, query))
            names << user.username;
        QCOMPARE(names, userNames);
    }

    void mentionsInTheChat()
    {
        const Group g = groupWithMessages();
        OpenComposer c = _f.open(g.chat.id);
        c.type(u"hi @"_s);
        QVERIFY(c->mentionActive());
        // Never me: Boris and Vika in member order.
        QCOMPARE(c->mentionCandidates().size(), 2);
        QCOMPARE(c->mentionCandidates().first().toMap().value(u"userName"_s), u"boris"_s);
        c.type(u"hi @vi"_s);
        QCOMPARE(c->mentionQuery(), u"vi"_s);
        QCOMPARE(c->candidateUsers().first().id, _f.vika.id);
        // A selected range is no caret.
        c->inputChanged(u"hi @vi"_s, 6, 4, 6);
        QVERIFY(!c->mentionActive());
        // The arguments of inputChanged() are the text, the caret and the two ends of the
        // selection. Equal ends mean that nothing is selected, so the mention is active again,
        // this time with text after the caret.
        c->inputChanged(u"hi @vi and more"_s, 6, 6, 6);
        QSignalSpy focus(c.composer.get(), &ComposerState::focusRequested);
        c->insertMention(_f.vika.id);
        // The "@vi" from 3 to 6 is replaced by "@vika " with its own space. The space that was
        // already there stays, hence two in a row, and the caret lands at 3 + 6 = 9, between them.
        QCOMPARE(c->text(), u"hi @vika  and more"_s);
        QCOMPARE(c->cursor(), 9);
        QVERIFY(!c->mentionActive());
        QCOMPARE(focus.size(), 1);
        QCOMPARE(focus.first().first().toBool(), true);

        // Never in a direct chat.
        OpenComposer d = _f.open(_f.direct().id);
        d.type(u"@"_s);
        QVERIFY(!d->mentionActive());
        QVERIFY(d->mentionCandidates().isEmpty());
    }

    void emojiReplacesTheSelection()
    {
        OpenComposer c = _f.open(_f.direct().id);
        // The selection from 2 to 5 is the word "big", with the caret at its end.
        c->inputChanged(u"a big day"_s, 5, 2, 5);
        QSignalSpy edits(c.composer.get(), &ComposerState::editRequested);
        c->insertEmoji(u"❤️\u200D🔥"_s);
        QCOMPARE(c->text(), u"a ❤️\u200D🔥 day"_s);
        // Five UTF-16 units, as the field counts them.
        QCOMPARE(c->cursor(), 7);
        // The state changes its own text and also asks the field, in one signal, to do the same:
        // replace 2 to 5 with the emoji and put the caret at 7, which is 2 plus the five units
        // inserted.
        QCOMPARE(edits.size(), 1);
        QCOMPARE(edits.first(), (QVariantList{2, 5, u"❤️\u200D🔥"_s, 7}));
        // The panel stays open and the focus where it is.
        c->toggleEmoji();
        // The spy is made after the panel is opened, so it sees only what the insertion does and
        // nothing that toggleEmoji() may have asked for.
        QSignalSpy focus(c.composer.get(), &ComposerState::focusRequested);
        c->insertEmoji(u"😀"_s);
        QVERIFY(c->emojiOpen());
        QVERIFY(focus.isEmpty());
        // Focus back in the field closes it; back closes it first, then a reply.
        c->fieldFocused();
        QVERIFY(!c->emojiOpen());
        c->toggleEmoji();
        // cancelOne() undoes one thing per call and tells whether there was one. The first call
        // closes the panel; the second finds no panel, reply or edit and returns false, which
        // leaves the step back to the caller.
        QVERIFY(c->cancelOne());
        QVERIFY(!c->emojiOpen());
        QVERIFY(!c->cancelOne());
    }

    // Goes through the life of a draft in order: saved after a pause, saved on closing, kept apart
    // for each chat, and restored by a new repository. The inner blocks matter, since the end of a
    // block is what closes its composer.
    void draftFollowsTheField()
    {
        const Chat chat = _f.direct();
        const Chat other = _f.group();
        {
            OpenComposer c = _f.open(chat.id);
            const int saves = _f.asAlice->draftSaves;
            c.type(u"draft"_s);
            c.type(u"draft one"_s);
            QCOMPARE(_f.asAlice->typingNotices, 2);
            // The pause is 700 on the test's timers. At 699 nothing is stored yet, and one step
            // later the latest text is saved once, although there were two changes.
            _f.timers.advance(699);
            QCOMPARE(_f.storedDraft(chat.id), QString());
            _f.timers.advance(1);
            QCOMPARE(_f.storedDraft(chat.id), u"draft one"_s);
            QCOMPARE(_f.asAlice->draftSaves, saves + 1);
            // A caret move is no change of the text.
            c->inputChanged(u"draft one"_s, 2, 2, 2);
            QCOMPARE(_f.asAlice->typingNotices, 2);
            c.type(u"draft two"_s);
        }
        // Closing before the pause saves at once.
        QCOMPARE(_f.storedDraft(chat.id), u"draft two"_s);
        {
            OpenComposer o = _f.open(other.id);
            o.type(u"elsewhere"_s);
        }
        // A new repository over the same store, as after a restart.
        _f.asAlice = std::make_unique<ComposerRepository>(_f.ws(), _f.alice.id);
        OpenComposer again = _f.open(chat.id);
        QCOMPARE(again->text(), u"draft two"_s);
        QVERIFY(again->hasText());
        // Restoring is neither typing nor a new draft.
        _f.timers.advance(1000);
        QCOMPARE(_f.asAlice->typingNotices, 0);
        QCOMPARE(_f.asAlice->draftSaves, 0);
        QCOMPARE(_f.open(other.id)->text(), u"elsewhere"_s);
    }

    void noDraftDuringAnEdit_data()
    {
        QTest::addColumn<QString>("leave");
        QTest::newRow("Esc") << "esc";
        QTest::newRow("close button") << "close";
        QTest::newRow("closing the chat") << "teardown";
    }
    void noDraftDuringAnEdit()
    {
        QFETCH(QString, leave);
        const Group g = groupWithMessages();
        QCoro::waitFor(_f.asAlice->saveDraft(g.chat.id, u"before the edit"_s));
        OpenComposer c = _f.open(g.chat.id);
        QCOMPARE(c->text(), u"before the edit"_s);
        // Up starts an edit only from an empty field, so the restored draft is cleared first. That
        // counts as a change and stores an empty draft after the pause.
        c->inputChanged(QString(), 0, 0, 0);
        _f.timers.advance(1000);
        QCOMPARE(_f.storedDraft(g.chat.id), QString());
        // The draft is written back to the store directly, while the field stays empty. A save
        // made during the edit would overwrite it and be noticed. The counter is read after this
        // call so that the call itself is not counted.
        QCoro::waitFor(_f.asAlice->saveDraft(g.chat.id, u"before the edit"_s));
        const int saves = _f.asAlice->draftSaves;

        QVERIFY(c->onKey(Qt::Key_Up, Qt::NoModifier, false));
        QCOMPARE(c->text(), u"mine"_s);
        QCOMPARE(c->stripTitle(), ::tr(u"editing"_s));
        c.type(u"mine, fixed"_s);
        // Longer than the 700 pause, so a save wrongly started by typing in the edit would have
        // run by now. The same wait after leaving covers one started on the way out.
        _f.timers.advance(1000);
        if (leave == u"esc")
            QVERIFY(c->onKey(Qt::Key_Escape, Qt::NoModifier, false));
        else if (leave == u"close")
            c->cancelMode();
        else
            c.close();
        _f.timers.advance(1000);
        QCOMPARE(_f.asAlice->draftSaves, saves);
        QCOMPARE(_f.storedDraft(g.chat.id), u"before the edit"_s);
        // After c.close() there is no composer left to ask, so that row ends with the checks on
        // the store.
        if (c.composer) {
            // The earlier draft is not put back.
            QCOMPARE(c->text(), QString());
            QVERIFY(!c->editing());
        }
    }

    void sendAndEdit()
    {
        const Group g = groupWithMessages();
        OpenComposer c = _f.open(g.chat.id);
        QSignalSpy jumps(c.composer.get(), &ComposerState::jumpToNewest);
        c->startReply(g.fromBoris.id);
        QVERIFY(c->replying());
        QCOMPARE(c->stripTitle(), u"Boris"_s);
        QCOMPARE(c->stripPreview(), u"from boris"_s);
        c.type(u"  an answer  "_s);
        QCoro::waitFor(c->send());
        QList<Message> list = _f.messages(g.chat.id);
        // Asked untrimmed (the store trims), as a reply, with the sound; the draft is "" at once.
        QCOMPARE(_f.asAlice->lastTextAsked, u"  an answer  "_s);
        QCOMPARE(list.last().text.value_or(QString()), u"an answer"_s);
        QCOMPARE(list.last().replyToId, g.fromBoris.id);
        QCOMPARE(_f.sounds.played, QStringList{u"sent"_s});
        QCOMPARE(_f.storedDraft(g.chat.id), QString());
        QCOMPARE(jumps.size(), 1);
        QVERIFY(!c->replying());
        // Lets the send finish its remaining work before the next key. The field is empty again,
        // so Up can open the answer just sent, now Alice's newest message.
        _f.settle();

        // A reply started during an edit ends the edit and keeps the field.
        QVERIFY(c->onKey(Qt::Key_Up, Qt::NoModifier, false));
        QCOMPARE(c->editTarget()->id, list.last().id);
        c->startReply(g.fromBoris.id);
        QVERIFY(!c->editing());
        QCOMPARE(c->text(), u"an answer"_s);
        // Leaving the reply keeps "an answer" in the field, so it is cleared by hand before the
        // next edit begins.
        c->cancelMode();
        c.type(QString());

        c->startEdit(g.mine.id);
        c.type(u"mine, edited"_s);
        QCoro::waitFor(c->send());
        // Read back from the repository, so the test sees the stored message and not just the
        // composer's state. The edit must change the text and set editedAt without adding a
        // message.
        const std::optional<Message> edited = QCoro::waitFor(_f.asAlice->getMessage(g.mine.id));
        QCOMPARE(edited->text, u"mine, edited"_s);
        QVERIFY(edited->editedAt.has_value());
        QCOMPARE(_f.messages(g.chat.id).size(), list.size());
        // No sound for an edit.
        QCOMPARE(_f.sounds.played.size(), 1);
        QVERIFY(!c->editing());
        QCOMPARE(c->text(), QString());
    }

    void failedEditComesBackAsText()
    {
        const Group g = groupWithMessages();
        OpenComposer c = _f.open(g.chat.id);
        c->startEdit(g.mine.id);
        c.type(u"mine, fixed"_s);
        // Has to be set before the send: the edit then waits until release() is emitted, which
        // gives the test time to type and to delete the message.
        _f.asAlice->holdNext = true;
        // Not waited for, unlike send() elsewhere, because it could not finish while the edit is
        // held. The field and the mode are cleared at once, before the result is known.
        c->sendClicked();
        QCOMPARE(c->text(), QString());
        QVERIFY(!c->editing());
        // Typed while the edit was on its way; the message goes meanwhile.
        c.type(u"typed meanwhile"_s);
        QCoro::waitFor(_f.asAlice->deleteMessage(g.mine.id));
        Q_EMIT _f.asAlice->release();
        // The failed text takes the place of "typed meanwhile". The edit mode does not come back
        // with it, since its message is gone, and the user is told once.
        QTRY_COMPARE(c->text(), u"mine, fixed"_s);
        QVERIFY(!c->editing());
        QCOMPARE(_f.host.snacks, QStringList{::tr(u"error_not_found"_s)});
        // Sending again makes it a new message.
        const int sent = _f.asAlice->textsSent;
        QCoro::waitFor(c->send());
        // textsSent goes up only if the text went out as a new message; another attempt at the
        // edit would leave it unchanged.
        QCOMPARE(_f.asAlice->textsSent, sent + 1);
        QCOMPARE(_f.messages(g.chat.id).last().text, u"mine, fixed"_s);
    }
};

// The class is declared in a .cpp file, so the code that moc makes for Q_OBJECT has to be included
// here, after the class is complete.
VARNEL_TEST(TestComposerState)
#include "test_composer_state.moc"
