// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_registry.h"

#include "i18n.h"
#include "ui/home/home_layout.h"
#include "ui/home/notify_decision.h"

#include <QTest>

using namespace Qt::StringLiterals;
using notify_decision::Outcome;

// Table-driven checks of plain functions, run without a fixture, a window or state kept between
// tests. Most slots come in pairs: the _data slot fills a table and the slot of the same name
// fetches one row per run. Widths go straight into home_layout. For notify_decision the tests
// build Chat and Message values on the spot and compare the outcome or the finished notice.
// Outcome is declared as a metatype because a test column stores its values through Qt's type
// system.
Q_DECLARE_METATYPE(notify_decision::Outcome)

namespace {

// Only a group gets a title. A direct chat's stays empty, so a notice for it has to take its name
// from a person.
Chat chatOf(const QString &id, ChatType type, bool muted)
{
    Chat chat;
    chat.id = id;
    chat.type = type;
    chat.title = type == ChatType::group ? u"Team"_s : QString();
    chat.muted = muted;
    return chat;
}

} // namespace

// The home screen's decisions that need no repository: the divider, the layouts' thresholds,
// the title, and what an incoming message deserves.
class TestHomeStateRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void paneWidth_data()
    {
        QTest::addColumn<double>("wanted");
        QTest::addColumn<double>("window");
        QTest::addColumn<double>("drawn");
        QTest::addColumn<bool>("rail");
        QTest::newRow("default at 760") << 340.0 << 760.0 << 340.0 << false;
        // Both squeezed rows leave 360 for the rest of the window: 800 - 360 = 440 here, and 600 -
        // 360 = 240 below.
        QTest::newRow("wide stored, narrow window") << 560.0 << 800.0 << 440.0 << false;
        QTest::newRow("never past 560") << 700.0 << 2000.0 << 560.0 << false;
        QTest::newRow("rail") << 76.0 << 1280.0 << 76.0 << true;
        // The rail is decided on the wanted width, not the drawn one.
        QTest::newRow("squeezed but full") << 300.0 << 600.0 << 240.0 << false;
        // 219 already counts as the rail but is still drawn 219 wide. paneWidth does not snap;
        // that happens when a drag ends.
        QTest::newRow("just below 220") << 219.0 << 1280.0 << 219.0 << true;
    }
    void paneWidth()
    {
        QFETCH(double, wanted);
        QFETCH(double, window);
        QFETCH(double, drawn);
        QFETCH(bool, rail);
        QCOMPARE(home_layout::paneWidth(wanted, window), drawn);
        QCOMPARE(home_layout::showsRail(wanted), rail);
    }

    void divider_data()
    {
        QTest::addColumn<double>("stored");
        // A list, so that one row can hold several pointer moves, each a change relative to the
        // width the previous one left.
        QTest::addColumn<QList<double>>("moves");
        QTest::addColumn<double>("during");
        QTest::addColumn<double>("kept");
        // 340 - 190 = 150 is below 220, so the release keeps the rail's 76.
        QTest::newRow("released at 150") << 340.0 << QList<double>{-190} << 150.0 << 76.0;
        // 340 - 110 = 230 is past the rail's limit but narrower than the narrowest list, so it
        // grows to 260.
        QTest::newRow("released at 230") << 340.0 << QList<double>{-110} << 230.0 << 260.0;
        // The limit applies at every move: 340 + 400 stops at 560, then -10 gives 550. Clamping
        // only at the end would give 730 and so 560.
        QTest::newRow("cannot pass 560") << 340.0 << QList<double>{400, -10} << 550.0 << 550.0;
        // A stored 100 means the rail, so the drag counts from 76: 76 + 200 = 276, not 300.
        QTest::newRow("from the rail starts at 76") << 100.0 << QList<double>{200} << 276.0 << 276.0;
        // 340 - 400 stops at 76, and +20 gives 96. That is still below 220, so the release returns
        // to 76.
        QTest::newRow("not below the rail") << 340.0 << QList<double>{-400, 20} << 96.0 << 76.0;
    }
    void divider()
    {
        QFETCH(double, stored);
        QFETCH(QList<double>, moves);
        QFETCH(double, during);
        QFETCH(double, kept);
        double width = home_layout::dragStart(stored);
        for (double dx : moves)
            width = home_layout::dragUpdate(width, dx);
        // Checked before dragEnd, because a drag in progress may pass through widths that a
        // release would not keep, such as 150 or 230.
        QCOMPARE(width, during);
        QCOMPARE(home_layout::dragEnd(width), kept);
    }

    void infoPanelAndTitle()
    {
        // Both flags must be true and the width at least 1180; one pixel less hides the panel.
        QVERIFY(!home_layout::infoVisible(true, true, 1179));
        QVERIFY(home_layout::infoVisible(true, true, 1180));
        QVERIFY(!home_layout::infoVisible(true, false, 1400));
        QVERIFY(!home_layout::infoVisible(false, true, 1400));

        // The rows fix the precedence for an online profile: a connection text wins even in the
        // archive, then the archive's title, then the plain name.
        const struct
        {
            bool online;
            ConnectionStatus connection;
            bool archived;
            QString title;
        } titles[] = {
            {true, ConnectionStatus::offline, true, ::tr(u"status_waiting_network"_s)},
            {true, ConnectionStatus::connecting, false, ::tr(u"status_connecting"_s)},
            {true, ConnectionStatus::online, true, ::tr(u"archive"_s)},
            {true, ConnectionStatus::online, false, u"Varnel"_s},
            // A local profile never shows connection texts.
            {false, ConnectionStatus::offline, false, u"Varnel"_s},
        };
        // A mismatch leaves the slot at once, so the rows after it are not compared in that run.
        for (const auto &t : titles)
            QCOMPARE(home_layout::title(t.online, t.connection, t.archived), t.title);
    }

    void notifyDecision_data()
    {
        QTest::addColumn<bool>("notificationsMuted");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("chatKnown");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("mention");
        QTest::addColumn<QString>("activeChat");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<bool>("inApp");
        QTest::addColumn<Outcome>("outcome");
        // The message is always in chat "c1".
        QTest::newRow("other chat, notices on") << false << true << true << false << false << u""_s << u"c2"_s << true
                                                << Outcome::notifySoundAndNotice;
        QTest::newRow("other chat, notices off") << false << true << true << false << false << u""_s << u""_s
                                                 << false << Outcome::notifySound;
        QTest::newRow("muted everything") << true << true << true << false << false << u""_s << u""_s << true
                                          << Outcome::nothing;
        QTest::newRow("in the background") << false << false << true << false << false << u""_s << u""_s << true
                                           << Outcome::nothing;
        // The chat is passed as nullopt here, and without it there is neither a sound nor a
        // notice.
        QTest::newRow("chat gone") << false << true << false << false << false << u""_s << u""_s << true
                                   << Outcome::nothing;
        QTest::newRow("muted chat") << false << true << true << true << false << u""_s << u""_s << true
                                    << Outcome::nothing;
        // A mention overrides the chat's mute. The row above differs only in having no mention.
        QTest::newRow("muted chat, mention") << false << true << true << true << true << u""_s << u""_s << true
                                             << Outcome::notifySoundAndNotice;
        QTest::newRow("the phone's open chat") << false << true << true << false << false << u"c1"_s << u""_s
                                               << true << Outcome::incomingSound;
        // One match is enough: the active chat is another one, but the selected one is c1.
        QTest::newRow("the pane's chat") << false << true << true << false << false << u"c2"_s << u"c1"_s << true
                                         << Outcome::incomingSound;
        // The open chat is decided before the mention: the mention lifts the mute, yet only the
        // sound for an open chat remains.
        QTest::newRow("muted open chat, mention") << false << true << true << true << true << u"c1"_s << u""_s
                                                  << true << Outcome::incomingSound;
    }
    void notifyDecision()
    {
        QFETCH(bool, notificationsMuted);
        QFETCH(bool, active);
        QFETCH(bool, chatKnown);
        QFETCH(bool, muted);
        QFETCH(bool, mention);
        QFETCH(QString, activeChat);
        QFETCH(QString, selected);
        QFETCH(bool, inApp);
        QFETCH(Outcome, outcome);
        Message message;
        message.chatId = u"c1"_s;
        // The table's "active" column drives windowFocused alone, while appResumed stays true in
        // every row. Designated initialisers must keep the order in which Inputs declares its
        // fields.
        const notify_decision::Inputs inputs{
            .notificationsMuted = notificationsMuted,
            .appResumed = true,
            .windowFocused = active,
            .inAppNotifications = inApp,
            .chat = chatKnown ? std::optional<Chat>(chatOf(u"c1"_s, ChatType::direct, muted)) : std::nullopt,
            .mentionsMe = mention,
            .activeChatId = activeChat,
            .selectedId = selected,
        };
        QCOMPARE(notify_decision::decide(message, inputs), outcome);
    }

    void noticeTitle_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<bool>("senderKnown");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("avatarSeed");
        QTest::newRow("group") << true << true << u"Team · Vika"_s << u"u-vika"_s;
        // With no sender profile the group title keeps its separator with an empty name after it,
        // and the avatar seed falls back to the chat's id.
        QTest::newRow("group, unknown sender") << true << false << u"Team · "_s << u"c1"_s;
        QTest::newRow("direct") << false << true << u"Vika"_s << u"u-vika"_s;
        // A direct chat falls back to the profile stored with its member, hence the other name but
        // the same seed.
        QTest::newRow("direct, unknown sender") << false << false << u"Vika Stored"_s << u"u-vika"_s;
    }
    void noticeTitle()
    {
        QFETCH(bool, group);
        QFETCH(bool, senderKnown);
        QFETCH(QString, title);
        QFETCH(QString, avatarSeed);
        Chat chat = chatOf(u"c1"_s, group ? ChatType::group : ChatType::direct, false);
        const UserProfile me{.id = u"u-me"_s, .username = u"me"_s, .displayName = u"Me"_s, .bio = {},
                             .avatarPath = {}, .emojiStatus = {}};
        UserProfile stored = me;
        stored.id = u"u-vika"_s;
        stored.displayName = u"Vika Stored"_s;
        // The own profile comes first, so a direct chat's fallback has to pick the other member
        // and not simply the first.
        chat.members = {ChatMember{.userId = me.id, .role = u"member"_s, .lastReadSeq = 0, .lastDeliveredSeq = 0, .user = me},
                        ChatMember{.userId = stored.id, .role = u"member"_s, .lastReadSeq = 0, .lastDeliveredSeq = 0,
                                   .user = stored}};
        Message message;
        message.chatId = chat.id;
        message.senderId = stored.id;
        message.text = u"line one\nline two"_s;
        // Same id as the stored member but another display name, so the title reveals which of the
        // two profiles was used.
        UserProfile sender = stored;
        sender.displayName = u"Vika"_s;
        const auto notice = notify_decision::noticeFor(message, chat, senderKnown ? std::optional(sender) : std::nullopt,
                                                       me.id);
        QCOMPARE(notice.title, title);
        QCOMPARE(notice.avatar.seed, avatarSeed);
        // The line break in the message becomes a space, which keeps the notice's body on one
        // line.
        QCOMPARE(notice.body, u"line one line two"_s);
        QCOMPARE(notice.chatId, u"c1"_s);
    }
};

VARNEL_TEST(TestHomeStateRules)
#include "test_home_state_rules.moc"
