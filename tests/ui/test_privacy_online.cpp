// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_privacy_fixtures.h"
#include "test_registry.h"

#include "i18n.h"
#include "repo/online/online_repository.h"
#include "ui/settings/privacy_page_state.h"
#include "ui/settings/server_security_state.h"
#include "ui/settings/settings_guard.h"

#include <QTest>

using namespace Qt::StringLiterals;

using Answers = QList<std::optional<QString>>;

// The account's security on the test server: the cloud password flows, who sees the last-seen
// time, and the receipt and typing options of an online account.
class TestPrivacyOnline : public QObject, AliceSignedIn
{
    Q_OBJECT

    TestAccount _bob;

    const ServerUser &aliceOnServer() { return server->state().users.at(alice.userId); }
    // Flows are tasks; waitFor runs the event loop until the flow has finished, so the checks
    // after a call see its final result.
    void run(ServerSecurityState &page, QCoro::Task<void> flow)
    {
        QCoro::waitFor(settings_kit::guard(&page, std::move(flow)));
    }
    // Answers are queued before the flow starts, in the order of its prompts. A null answer is a
    // cancelled prompt, an empty string a confirmed empty field.
    void answer(const Answers &answers)
    {
        for (const std::optional<QString> &a : answers)
            host.promptAnswers.push_back(a);
    }

private Q_SLOTS:
    void init()
    {
        makeServer();
        _bob = server->createAccount(u"bob"_s);
        QVERIFY(signIn(alice));
    }
    void cleanup() { signOut(); }

    // Each row scripts the sheet and the prompts of one run. A first password asks for password,
    // repeat and hint; a change asks for the current password before these; removing asks for the
    // current one only.
    void cloudPassword_data()
    {
        QTest::addColumn<QString>("preset"); // the password set before, empty for none
        QTest::addColumn<std::optional<QString>>("action");
        QTest::addColumn<Answers>("answers");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<std::optional<QString>>("password"); // on the server afterwards
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("sentCurrent"); // "-" when nothing is sent
        const auto none = std::optional<QString>();
        // Cancelling the hint does not cancel the flow: the password is still set, with an empty
        // hint. The empty last column means that a request went out with no current password in
        // it.
        QTest::newRow("first, hint cancelled")
            << QString() << none << Answers{u"pw one"_s, u"pw one"_s, std::nullopt} << u"cloud_password_enabled"_s
            << std::optional<QString>(u"pw one"_s) << QString() << QString();
        // The spaces belong to the password, so " pw " reaches the server as typed, while the hint
        // "  the cat  " arrives as "the cat".
        QTest::newRow("first, hint trimmed, password not")
            << QString() << none << Answers{u" pw "_s, u" pw "_s, u"  the cat  "_s} << u"cloud_password_enabled"_s
            << std::optional<QString>(u" pw "_s) << u"the cat"_s << QString();
        QTest::newRow("first, mismatch") << QString() << none << Answers{u"pw one"_s, u"pw two"_s}
                                         << u"passwords_mismatch"_s << none << QString() << u"-"_s;
        // A cancelled repeat counts as one that does not match and gives the notice, whereas an
        // empty first entry ends the flow without a word.
        QTest::newRow("first, repeat cancelled") << QString() << none << Answers{u"pw one"_s, std::nullopt}
                                                 << u"passwords_mismatch"_s << none << QString() << u"-"_s;
        QTest::newRow("first, empty") << QString() << none << Answers{QString()} << QString() << none << QString()
                                      << u"-"_s;
        QTest::newRow("change") << u"old"_s << std::optional<QString>(u"change"_s)
                                << Answers{u"old"_s, u"new"_s, u"new"_s, u" fresh "_s} << QString()
                                << std::optional<QString>(u"new"_s) << u"fresh"_s << u"old"_s;
        // The wrong password is found out by the server, not by the page, so four prompts are
        // answered and "bad" is sent before the refusal; the old password and hint stay.
        QTest::newRow("change, wrong current")
            << u"old"_s << std::optional<QString>(u"change"_s) << Answers{u"bad"_s, u"new"_s, u"new"_s, QString()}
            << u"error_forbidden"_s << std::optional<QString>(u"old"_s) << u"my hint"_s << u"bad"_s;
        QTest::newRow("change, empty current") << u"old"_s << std::optional<QString>(u"change"_s) << Answers{QString()}
                                               << QString() << std::optional<QString>(u"old"_s) << u"my hint"_s << u"-"_s;
        QTest::newRow("sheet dismissed") << u"old"_s << none << Answers{} << QString()
                                         << std::optional<QString>(u"old"_s) << u"my hint"_s << u"-"_s;
        QTest::newRow("remove") << u"old"_s << std::optional<QString>(u"remove"_s) << Answers{u"old"_s} << QString()
                                << none << QString() << u"old"_s;
        QTest::newRow("remove, wrong current") << u"old"_s << std::optional<QString>(u"remove"_s) << Answers{u"bad"_s}
                                               << u"error_forbidden"_s << std::optional<QString>(u"old"_s)
                                               << u"my hint"_s << u"bad"_s;
    }
    void cloudPassword()
    {
        QFETCH(QString, preset);
        QFETCH(std::optional<QString>, action);
        QFETCH(Answers, answers);
        QFETCH(QString, notice);
        QFETCH(std::optional<QString>, password);
        QFETCH(QString, hint);
        QFETCH(QString, sentCurrent);
        // Set directly on the server and before the page exists, because the page asks for the
        // current setting when it is made.
        if (!preset.isEmpty())
            server->setCloudPassword(alice, preset, u"my hint"_s);
        ServerSecurityState page(*state);
        // The page asks the server at set-up.
        QTRY_COMPARE(page.cloudPasswordSet(), !preset.isEmpty());
        // Drops what sign-in and the page's set-up sent, so that the requests counted below are
        // the flow's own.
        server->clearRequests();
        host.sheetAnswers.push_back(action);
        answer(answers);
        run(page, page.cloudFlow());

        QCOMPARE(host.snacks, notice.isEmpty() ? QStringList() : QStringList{::tr(notice)});
        QCOMPARE(aliceOnServer().cloudPassword, password);
        QCOMPARE(aliceOnServer().cloudHint, hint);
        QCOMPARE(page.cloudPasswordSet(), password.has_value());
        QCOMPARE(repo()->cloudPasswordHint(), hint);
        // Both routes are joined, so one entry in total means that the flow did not send to both
        // or repeat itself.
        const QList<RecordedRequest> sent = server->requestsTo("PUT", u"/api/v1/me/cloud-password"_s)
                                            + server->requestsTo("POST", u"/api/v1/me/cloud-password/remove"_s);
        if (sentCurrent == u"-"_s) {
            QVERIFY(sent.isEmpty());
        } else {
            QCOMPARE(sent.size(), 1);
            QCOMPARE(json::toQString(sent.first().json["current_password"]), sentCurrent);
        }
        if (!preset.isEmpty() && action) {
            // The current password comes first, with the stored hint.
            QCOMPARE(host.prompts.first().title, ::tr(u"cloud_password_current"_s));
            QCOMPARE(host.prompts.first().hint, ::tr(u"hint_n"_s, {{u"hint"_s, u"my hint"_s}}));
            QVERIFY(host.prompts.first().obscure);
            QCOMPARE(keysOf(host.sheets.first()), (QStringList{u"change"_s, u"remove"_s}));
        }
        for (const PromptRequest &prompt : host.prompts) {
            // Rows that end early do not reach the hint prompt, so it is looked for by title
            // instead of by position. A change starts from the stored "my hint", a first password
            // from an empty field.
            if (prompt.title == ::tr(u"cloud_password_hint"_s)) {
                QVERIFY(!prompt.obscure);
                QCOMPARE(prompt.maxLength, 64);
                QCOMPARE(prompt.initial, preset.isEmpty() ? QString() : u"my hint"_s);
            }
        }
    }

    // Who sees the last-seen time, as Bob's requests get it once Alice has gone.
    void lastSeenAsAnotherAccountSeesIt()
    {
        ServerSecurityState page(*state);
        QTRY_COMPARE(page.lastSeenPrivacy(), u"everybody"_s);
        QCOMPARE(page.lastSeenText(), ::tr(u"privacy_everybody"_s));
        host.chooseAnswers.push_back(2);
        run(page, page.lastSeenFlow());
        QCOMPARE(host.chooses.last().first, ::tr(u"last_seen_who"_s));
        QCOMPARE(host.chooses.last().second, (QStringList{::tr(u"privacy_everybody"_s), ::tr(u"privacy_contacts"_s),
                                                           ::tr(u"privacy_nobody"_s)}));
        // The mark was taken when the chooser opened, so it is still 0, "everybody", although
        // "nobody" has been chosen since.
        QCOMPARE(host.chooseMarks.last(), 0);
        QCOMPARE(page.lastSeenPrivacy(), u"nobody"_s);
        QCOMPARE(aliceOnServer().lastSeenPrivacy, u"nobody"_s);
        run(page, page.lastSeenFlow()); // dismissed
        QCOMPARE(aliceOnServer().lastSeenPrivacy, u"nobody"_s);

        // Destroying the state is what takes Alice offline. The host was installed for that state,
        // so it is uninstalled first, as signOut does.
        RecordingUiHost::uninstall();
        state.reset();
        QUrlQuery ids;
        ids.addQueryItem(u"ids"_s, alice.userId);
        const auto bobSees = [&] {
            return server->invoke(_bob, "GET", u"/api/v1/presence"_s, nullptr, ids).body["presence"][0];
        };
        // The server may notice the lost connection a little later, hence the wait. The default of
        // true keeps an answer without the field from passing as offline.
        QTRY_VERIFY(!bobSees().value("online", true));
        QVERIFY(!bobSees().contains("last_seen"));
        QVERIFY(bobSees().contains("approx"));
        // Alice's client is gone, so the setting is changed on the server itself. The exact time
        // then appears at once, which shows that the setting is applied when Bob asks.
        server->state().users.at(alice.userId).lastSeenPrivacy = u"everybody"_s;
        QVERIFY(bobSees().contains("last_seen"));
    }

    // A refusal of the server is its code, and the row keeps what the repository holds.
    void refusedLastSeen()
    {
        ServerSecurityState page(*state);
        QTRY_COMPARE(page.lastSeenPrivacy(), u"everybody"_s);
        server->failRequests("PATCH", u"/api/v1/me"_s, ServerFault::Status, 1, 500);
        // Index 1 is "contacts", which differs from the current value, so a choice kept in spite
        // of the refusal would show.
        host.chooseAnswers.push_back(1);
        run(page, page.lastSeenFlow());
        QCOMPARE(host.snacks, QStringList{::tr(u"error_server"_s)});
        QCOMPARE(page.lastSeenPrivacy(), u"everybody"_s);
    }

    void receiptsAndTypingReachTheSession()
    {
        PrivacyPageState page(*state);
        QVERIFY(page.isOnline());
        page.setReadReceipts(false);
        page.setTypingIndicator(false);
        QVERIFY(!repo()->readReceipts);
        QVERIFY(!repo()->typingEnabled);
        // The session's flags change at once, but the settings file may be written later, so it is
        // read again until the change appears.
        QTRY_VERIFY(!Settings::load(computer->dir.path()).sendReadReceipts);
        QVERIFY(!Settings::load(computer->dir.path()).sendTyping);
    }

private:
    static QStringList keysOf(const QList<SheetItem> &items)
    {
        QStringList keys;
        for (const SheetItem &item : items)
            keys << item.key;
        return keys;
    }
};

VARNEL_TEST(TestPrivacyOnline)
#include "test_privacy_online.moc"
