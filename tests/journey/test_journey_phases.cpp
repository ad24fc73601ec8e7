// SPDX-License-Identifier: GPL-3.0-or-later
#include "journey/held_store.h"
#include "journey/home_steps.h"
#include "journey/journey_harness.h"
#include "test_files.h"
#include "test_registry.h"

#include "core/detach.h"
#include "core/text.h"
#include "repo/local_workspace.h"
#include "security/app_lock.h"
#include "server/test_server.h"

#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;

// What the window shows after start-up, by what the previous run left behind, and what it
// shows while one repository gives way to another.
class TestJourneyPhases : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { JOURNEY_SKIP_WITHOUT_KEYRING(); }

    void screenOfEachPhase_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("screen");
        // A label on that screen and the text it must show; empty for none.
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        QTest::newRow("fresh data folder") << u""_s << u"welcomeScreen"_s << u""_s << u""_s;
        QTest::newRow("local, no profile chosen") << u"local"_s << u"localProfilesScreen"_s << u""_s << u""_s;
        QTest::newRow("local, profile chosen")
            << u"local profile"_s << u"homeScreen"_s << u"drawerName"_s << u"Ann Lee"_s;
        QTest::newRow("PIN set") << u"pin"_s << u"lockScreen"_s << u""_s << u""_s;
        QTest::newRow("unreadable database")
            << u"broken"_s << u"errorPage"_s << u"startupErrorText"_s << u"StorageException(unreadable)"_s;
    }
    void screenOfEachPhase()
    {
        QFETCH(QString, before);
        QFETCH(QString, screen);
        QFETCH(QString, label);
        QFETCH(QString, text);

        Journey journey;
        if (before.startsWith(u"local")) {
            auto previous = journey.earlierRun();
            QCoro::waitFor(previous->enterLocal());
            if (before == u"local profile")
                QCoro::waitFor(previous->selectLocalProfile(previous->local()->createProfile(u"Ann Lee"_s).id));
        } else if (before == u"pin") {
            auto previous = journey.earlierRun();
            QCoro::waitFor(previous->setPin(u"2468"_s));
        } else if (before == u"broken") {
            writeTestFile(QDir(journey.dataDir()).filePath(u"settings.json"_s), R"({"last_mode": "local"})");
            writeTestFile(LocalWorkspace::databasePath(journey.dataDir()), QByteArray(8192, 'x'));
        }

        QVERIFY(journey.start());
        JOURNEY_VERIFY(journey, journey.waitForShown(screen));
        // Home names the user in its drawer.
        if (label == u"drawerName"_s)
            JOURNEY_VERIFY(journey, home_steps::showsUser(journey, text));
        else if (!label.isEmpty())
            JOURNEY_VERIFY(journey, journey.waitForText(label, text));
        // One screen at a time: the loading page is gone and nothing else stands beside it.
        for (const QString &other : {u"loadingPage"_s, u"welcomeScreen"_s, u"localProfilesScreen"_s,
                                     u"loginScreen"_s, u"lockScreen"_s, u"homeScreen"_s, u"errorPage"_s}) {
            if (other != screen)
                JOURNEY_VERIFY(journey, !journey.isShown(other));
        }
    }

    // Home never stands without a repository: while the signed-in account's database key is
    // still on its way, the local profile's home has gone and the loading page shows.
    void loadingBetweenTwoRepositories()
    {
        const auto store = std::make_shared<HeldStore>(u"varnel-journey-"_s + text::newUuid());
        Journey journey({.withServer = true, .store = store});
        {
            auto previous = journey.earlierRun();
            QCoro::waitFor(previous->enterLocal());
            QCoro::waitFor(previous->selectLocalProfile(previous->local()->createProfile(u"Ann Lee"_s).id));
        }
        journey.server().createAccount(u"bob"_s, u"secret"_s, u"Bob"_s);
        QVERIFY(journey.start());
        JOURNEY_VERIFY(journey, home_steps::showsUser(journey, u"Ann Lee"_s));

        store->hold(u"dbkey.online."_s);
        detach(journey.state().loginOnline(journey.server().baseUrl(), u"bob"_s, u"secret"_s, std::nullopt,
                                           u"Bob"_s, false));
        // While the key is held the profile's workspace has closed: the window shows loading.
        JOURNEY_VERIFY(journey, journey.waitForShown(u"loadingPage"_s));
        JOURNEY_VERIFY(journey, !journey.isShown(u"homeScreen"_s));

        store->release();
        JOURNEY_VERIFY(journey, home_steps::showsUser(journey, u"Bob"_s));
        QVERIFY(!journey.isShown(u"loadingPage"_s));
    }
};

VARNEL_TEST(TestJourneyPhases)
#include "test_journey_phases.moc"
