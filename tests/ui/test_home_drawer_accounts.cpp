// SPDX-License-Identifier: GPL-3.0-or-later
#include "online_computer.h"
#include "recording_ui_host.h"
#include "test_registry.h"

#include "i18n.h"
#include "repo/online/online_repository.h"
#include "ui/home/drawer_state.h"

#include <QTest>

using namespace Qt::StringLiterals;

#define REQUIRE_KEYRING()                                                                   \
    if (qEnvironmentVariableIsEmpty("VARNEL_KEYRING_HOME"))                                \
        QSKIP("needs the private keyring of scripts/with-keyring");

namespace {

QString currentUser(const AppState &state)
{
    const auto *session = qobject_cast<const OnlineRepository *>(state.repo());
    return session ? session->account().username() : QString();
}

// Each account row as "user current unread badge".
QStringList rows(const DrawerState &drawer)
{
    QStringList out;
    for (const QVariant &row : drawer.accounts()) {
        const QVariantMap entry = row.toMap();
        out << u"%1 %2 %3 %4"_s.arg(entry.value(u"name"_s).toString())
                   .arg(entry.value(u"current"_s).toBool() ? u"current"_s : u"-"_s)
                   .arg(entry.value(u"unread"_s).toInt())
                   .arg(entry.value(u"badgeText"_s).toString());
    }
    return out;
}

} // namespace

// The drawer of several signed-in accounts against the test server: a row per session in the
// sessions' order with the others' unread counts, switching by row, and the account limit.
class TestHomeDrawerAccounts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { REQUIRE_KEYRING(); }
    void cleanup() { RecordingUiHost::uninstall(); }

    void rowsCountsAndSwitching()
    {
        TestServer server;
        OnlineComputer computer;
        auto state = computer.start();
        const TestAccount ann = server.createAccount(u"ann"_s);
        const TestAccount bob = server.createAccount(u"bob"_s);
        const TestAccount cy = server.createAccount(u"cy"_s);
        for (const QString &name : {u"ann"_s, u"bob"_s, u"cy"_s}) {
            if (name != u"ann"_s)
                QVERIFY(state->addAccount());
            QCOMPARE(signIn(*state, server, name), u"done"_s);
        }
        QCOMPARE(currentUser(*state), u"cy"_s);
        QTRY_VERIFY(server.openWebSockets(ann.userId) > 0 && server.openWebSockets(bob.userId) > 0);
        // Ann's own message (from her other device) reads the chat up to it: two unread for
        // her, three for Bob.
        const QString group = server.createGroup(cy, u"Three"_s, {ann, bob});
        server.postText(ann, group, u"one"_s);
        server.postText(cy, group, u"two"_s);
        server.postText(cy, group, u"three"_s);

        RecordingUiHost host;
        host.installFor(*state);
        DrawerState drawer(*state);
        QVERIFY(drawer.onlineMode());
        QCOMPARE(drawer.myName(), u"cy"_s);
        QCOMPARE(drawer.otherAccounts().size(), 2);
        // Opening the drawer shows the counts only once fetched, each account its own.
        // The messages reach the other sessions in the background.
        const auto unreadOf = [&](int session) { return QCoro::waitFor(state->sessions().at(session)->totalUnread()); };
        QTRY_COMPARE_WITH_TIMEOUT(unreadOf(0), 2, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(unreadOf(1), 3, 20000);
        drawer.refresh();
        QTRY_COMPARE(rows(drawer), (QStringList{u"ann - 2 2"_s, u"bob - 3 3"_s, u"cy current -1 "_s}));

        // The current row does nothing; another switches to it.
        drawer.switchAccount(state->sessions().last()->account().key());
        QCoreApplication::processEvents();
        QCOMPARE(currentUser(*state), u"cy"_s);
        drawer.switchAccount(state->sessions().first()->account().key());
        QTRY_COMPARE(currentUser(*state), u"ann"_s);
        QTRY_COMPARE(drawer.myName(), u"ann"_s);
        QCOMPARE(rows(drawer).first().section(u' ', 0, 1), u"ann current"_s);
        QVERIFY(host.snacks.isEmpty());
    }

    void theSixteenthAccountIsRefusedWithANotice()
    {
        TestServer server;
        OnlineComputer computer;
        rememberAccountLimit(computer, server, 0);
        auto state = computer.start();
        QTRY_COMPARE_WITH_TIMEOUT(state->sessions().size(), AppState::accountLimit, 20000);

        RecordingUiHost host;
        host.installFor(*state);
        DrawerState drawer(*state);
        QCOMPARE(drawer.accounts().size(), AppState::accountLimit);
        QVERIFY(!drawer.addAccount());
        QCOMPARE(host.snacks, QStringList{::tr(u"error_account_limit"_s, {{u"n"_s, AppState::accountLimit}})});
        QCOMPARE(state->phase(), AppPhase::home);
    }
};

VARNEL_TEST(TestHomeDrawerAccounts)
#include "test_home_drawer_accounts.moc"
