// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_state_fixture.h"
#include "repo/local_workspace.h"
#include "repo/messenger_repository.h"
#include "security/app_lock.h"
#include "security/key_vault.h"
#include "test_files.h"
#include "test_registry.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

// Starts AppState over a data folder in a chosen condition and checks the phase, lock, repository
// and error text that result. The table test first plays the previous run, through an earlier
// AppState for the local rows or by writing files into the folder for others, then starts a state
// over what was left. The fixture owns the folder and the store, so both outlive the states made
// from it. The other tests set a PIN beforehand, or give a data path that cannot be created.
class TestAppStateStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // What the program shows after start-up, by what the previous run left behind.
    void resumesTheLastMode_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<AppPhase>("phase");
        QTest::newRow("fresh data folder") << u""_s << AppPhase::welcome;
        QTest::newRow("local, profile chosen") << u"local profile"_s << AppPhase::home;
        QTest::newRow("local, profile deleted") << u"local deleted"_s << AppPhase::localProfiles;
        QTest::newRow("local, no profile chosen") << u"local"_s << AppPhase::localProfiles;
        QTest::newRow("online, no stored account") << u"online"_s << AppPhase::welcome;
        QTest::newRow("broken database") << u"broken"_s << AppPhase::error;
    }
    void resumesTheLastMode()
    {
        QFETCH(QString, before);
        QFETCH(AppPhase, phase);
        AppStateFixture computer;
        QString profileId;
        if (before.startsWith(u"local")) {
            // Lives only in this block, so the earlier state is destroyed before the one under
            // test starts on the same folder.
            auto previous = computer.start();
            QCoro::waitFor(previous->enterLocal());
            if (before != u"local") {
                profileId = previous->local()->createProfile(u"Ann"_s).id;
                QCoro::waitFor(previous->selectLocalProfile(profileId));
                if (before == u"local deleted")
                    previous->local()->deleteProfile(profileId);
            }
        } else if (before == u"online") {
            // Names an active account but lists none, so there is nothing to resume.
            writeTestFile(QDir(computer.dir.path()).filePath(u"settings.json"_s),
                      R"({"last_mode": "online", "active_online_account": "0123456789abcdef"})");
        } else if (before == u"broken") {
            writeTestFile(QDir(computer.dir.path()).filePath(u"settings.json"_s), R"({"last_mode": "local"})");
            // The settings ask for local mode, which leads start-up to the database; these 8192
            // bytes of "x" make it unreadable.
            writeTestFile(LocalWorkspace::databasePath(computer.dir.path()), QByteArray(8192, 'x'));
        }

        auto state = computer.start();
        QCOMPARE(state->phase(), phase);
        QCOMPARE(state->locked(), false);
        QCOMPARE(state->dataDir(), computer.dir.path());
        if (phase == AppPhase::home) {
            QVERIFY(state->repo());
            QCOMPARE(state->repo()->meId(), profileId);
        } else {
            QVERIFY(!state->repo());
        }
        QCOMPARE(state->startupError(), phase == AppPhase::error ? u"StorageException(unreadable)"_s : QString());
    }

    void startsLockedWithAPin()
    {
        AppStateFixture computer;
        // Goes into the store that make() hands to AppState, so the PIN must be set before init()
        // runs.
        QCoro::waitFor(AppLock(SecureKeyVault(computer.store)).setPin(u"2468"_s));
        // make() instead of start(), so the phase can be seen before init().
        auto state = computer.make();
        QCOMPARE(state->phase(), AppPhase::loading);
        QCoro::waitFor(state->init());
        QCOMPARE(state->phase(), AppPhase::welcome);
        QVERIFY(state->locked());
        QVERIFY(state->pinEnabled());
    }

    void startUpFailureWhenNoDataFolder()
    {
        AppStateFixture computer;
        // A plain file stands where a parent folder is needed, so "file/data" cannot be created.
        // init() still has to finish, reporting the failure through the phase and startupError().
        const QString blocker = QDir(computer.dir.path()).filePath(u"file"_s);
        writeTestFile(blocker, "x");
        AppState state(AppEnvironment{.store = computer.store, .clock = &computer.clock,
                                      .dataDir = QDir(blocker).filePath(u"data"_s)});
        QCoro::waitFor(state.init());
        QCOMPARE(state.phase(), AppPhase::error);
        QVERIFY(state.startupError().startsWith(u"FileSystemException: "));
    }
};

VARNEL_TEST(TestAppStateStartup)
#include "test_app_state_startup.moc"
