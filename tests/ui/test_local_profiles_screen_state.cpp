// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_state_fixture.h"
#include "recording_ui_host.h"
#include "test_registry.h"

#include "i18n.h"
#include "repo/local_workspace.h"
#include "repo/messenger_repository.h"
#include "ui/bridge/ui_services.h"
#include "ui/screens/local_profiles_screen_state.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// Runs the local profiles screen against a real AppState in local mode, with a recording host in
// place of the dialogs. A test queues the host's answer, calls an action on the screen, then
// checks what was asked, which rows are left and which phase the application is in. The screen
// objects are built without arguments, so init() installs the state and host before a test makes
// one. Actions that ask or change phase finish later and are awaited with QTRY_COMPARE, while the
// demo seed shows in the rows as soon as the call returns.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Keeps the order of the rows, so comparing the result checks order as well as content.
QStringList names(const LocalProfilesScreenState &screen)
{
    QStringList out;
    for (const QVariant &row : screen.profiles())
        out << row.toMap().value(u"displayName"_s).toString();
    return out;
}

// The first row with that name wins; an unknown name gives an empty id.
QString idOf(const LocalProfilesScreenState &screen, const QString &displayName)
{
    for (const QVariant &row : screen.profiles()) {
        if (row.toMap().value(u"displayName"_s) == displayName)
            return row.toMap().value(u"id"_s).toString();
    }
    return {};
}

} // namespace

class TestLocalProfilesScreenState : public QObject
{
    Q_OBJECT

    AppStateFixture _fixture;
    std::unique_ptr<AppState> _state;
    // One host serves all the tests, while newProfile() expects exactly one prompt per data row,
    // so its records have to start empty each time.
    RecordingUiHost _host;

private Q_SLOTS:
    void init()
    {
        _state = _fixture.start();
        _host.installFor(*_state);
        QCoro::waitFor(_state->enterLocal());
        QCOMPARE(_state->phase(), AppPhase::localProfiles);
    }

    void cleanup()
    {
        RecordingUiHost::uninstall();
        // Needs the state alive, so it comes before the reset. It also runs after
        // backLeavesLocalMode(), when local() is already null.
        QCoro::waitFor(_state->wipeLocal());
        _state.reset();
    }

    void emptyWorkspaceThenDemo()
    {
        LocalProfilesScreenState screen;
        QVERIFY(screen.profiles().isEmpty());
        // Our database library always encrypts: no warning row.
        QVERIFY(screen.encrypted());
        // Attached after construction, so it counts only what the seed emits: one signal for three
        // profiles, not one each.
        QSignalSpy changed(&screen, &LocalProfilesScreenState::profilesChanged);

        screen.createDemo();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(names(screen), (QStringList{u"Алиса"_s, u"Борис"_s, u"Вика"_s}));
        const QVariantMap alice = screen.profiles().first().toMap();
        QCOMPARE(alice.value(u"username"_s), u"alice"_s);
        QCOMPARE(alice.value(u"initials"_s), u"А"_s);
        QCOMPARE(alice.value(u"avatarPath"_s), QString());
        QCOMPARE(alice.value(u"id"_s), _state->local()->profiles().first().id);

        // A second seed changes nothing.
        screen.createDemo();
        QCOMPARE(screen.profiles().size(), 3);
        QVERIFY(_host.snacks.isEmpty());
    }

    // A cancelled prompt is an empty optional, distinct from an accepted empty text, yet both end
    // without a profile or a snack. Names are trimmed: "  Dora  " becomes "Dora", and blanks alone
    // count as empty.
    void newProfile_data()
    {
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::addColumn<QString>("created"); // empty: none
        QTest::addColumn<QString>("snack");   // a translation key; empty: none
        QTest::newRow("cancelled") << std::optional<QString>() << QString() << QString();
        QTest::newRow("empty") << std::optional<QString>(u""_s) << QString() << QString();
        QTest::newRow("blanks") << std::optional<QString>(u"  \t "_s) << QString() << QString();
        QTest::newRow("name") << std::optional<QString>(u"  Dora  "_s) << u"Dora"_s << QString();
        QTest::newRow("64 characters") << std::optional<QString>(QString(64, u'x')) << QString(64, u'x') << QString();
        // The scripted answer ignores the prompt's maxLength of 64, so this row reaches the length
        // check behind the dialog: 64 passes, 65 gives the error snack.
        QTest::newRow("65 characters") << std::optional<QString>(QString(65, u'x')) << QString()
                                       << u"error_invalid_name"_s;
    }
    void newProfile()
    {
        QFETCH(std::optional<QString>, answer);
        QFETCH(QString, created);
        QFETCH(QString, snack);
        LocalProfilesScreenState screen;
        // Queued before the call, so that the answer is there when the prompt asks for it.
        _host.promptAnswers.push_back(answer);
        screen.newProfile();
        QTRY_COMPARE(_host.prompts.size(), 1);
        QCOMPARE(_host.prompts.first().title, ::tr(u"new_profile"_s));
        QCOMPARE(_host.prompts.first().hint, ::tr(u"display_name"_s));
        QCOMPARE(_host.prompts.first().maxLength, 64);
        QVERIFY(!_host.prompts.first().obscure);
        if (created.isEmpty()) {
            QTRY_COMPARE(_host.snacks, snack.isEmpty() ? QStringList() : QStringList{::tr(snack)});
            QVERIFY(screen.profiles().isEmpty());
            QCOMPARE(_state->phase(), AppPhase::localProfiles);
            return;
        }
        // Created, then entered.
        QTRY_COMPARE(_state->phase(), AppPhase::home);
        QCOMPARE(_state->repo()->me().displayName, created);
        QCOMPARE(names(screen), QStringList{created});
        QVERIFY(_host.snacks.isEmpty());
    }

    void deleteAsksFirst_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    void deleteAsksFirst()
    {
        QFETCH(bool, confirmed);
        LocalProfilesScreenState screen;
        screen.createDemo();
        _host.confirmAnswers.push_back(confirmed);
        screen.deleteProfile(idOf(screen, u"Борис"_s));
        QTRY_COMPARE(_host.confirms.size(), 1);
        const ConfirmRequest &asked = _host.confirms.first();
        QCOMPARE(asked.title, ::tr(u"delete_profile"_s));
        QCOMPARE(asked.message, ::tr(u"delete_profile_confirm"_s, {{u"name"_s, u"Борис"_s}}));
        // The comparison above translates the same key on both sides and would hold even if the
        // text dropped its placeholder; this proves the name is really shown.
        QVERIFY(asked.message.contains(u"Борис"_s));
        QVERIFY(asked.danger);
        const QStringList left = confirmed ? QStringList{u"Алиса"_s, u"Вика"_s}
                                           : QStringList{u"Алиса"_s, u"Борис"_s, u"Вика"_s};
        QTRY_COMPARE(names(screen), left);
        // The workspace itself must have lost the profile, not just the screen's rows: 2 left when
        // confirmed, 3 when cancelled.
        QCOMPARE(_state->local()->profiles().size(), left.size());
    }

    void selectEntersTheProfile()
    {
        LocalProfilesScreenState screen;
        screen.createDemo();
        screen.select(idOf(screen, u"Вика"_s));
        QTRY_COMPARE(_state->phase(), AppPhase::home);
        QCOMPARE(_state->repo()->me().displayName, u"Вика"_s);
    }

    // The list follows the application state's notifications.
    void rebuildsOnStateChange()
    {
        LocalProfilesScreenState screen;
        // Created behind the screen's back; showLocalProfiles() then brings the notification. The
        // names are compared without waiting, so the rebuild has to happen within that call.
        _state->local()->createProfile(u"Elsewhere"_s);
        _state->showLocalProfiles();
        QCOMPARE(names(screen), QStringList{u"Elsewhere"_s});
    }

    void backLeavesLocalMode()
    {
        LocalProfilesScreenState screen;
        screen.back();
        QTRY_COMPARE(_state->phase(), AppPhase::welcome);
        QVERIFY(!_state->local());
        // The screen outlives the workspace it listed and must answer with no rows once local() is
        // null.
        QVERIFY(screen.profiles().isEmpty());
    }
};

VARNEL_TEST(TestLocalProfilesScreenState)
#include "test_local_profiles_screen_state.moc"
