// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_state_fixture.h"
#include "async_test.h"
#include "repo/local_repository.h"
#include "repo/local_workspace.h"
#include "test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Exports a local backup through the app state and imports it again, checking the restored
// content, the phase the app lands in and the errors raised. Each AppStateFixture stands for a
// separate computer, and enterLocal() has to come before export or import. contentOf turns a
// workspace into text lines, so two workspaces can be compared whole.
const QString password = u"correct horse"_s;

// Everything each profile sees: its chats and their messages.
QStringList contentOf(LocalWorkspace &workspace)
{
    QStringList lines;
    for (const UserProfile &profile : workspace.profiles()) {
        lines << u"profile "_s + profile.id + u' ' + profile.displayName;
        // A view is opened for each profile in turn, so titles and unread counts are recorded as
        // that profile sees them.
        LocalDemoRepository view(workspace, profile.id);
        for (const Chat &chat : QCoro::waitFor(view.listChats())) {
            lines << u"  chat "_s + chat.id + u' ' + chat.title + u' ' + QString::number(chat.unread);
            for (const Message &message : QCoro::waitFor(view.loadMessages(chat.id, 1000)))
                lines << u"    "_s + message.id + u' ' + message.senderId + u' ' + message.text.value_or(QString());
        }
    }
    return lines;
}

} // namespace

class TestAppStateBackup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void backupIntoAFreshDataFolder()
    {
        AppStateFixture first;
        auto source = first.start();
        QCoro::waitFor(source->enterLocal());
        const QList<UserProfile> profiles = source->local()->seedDemo();
        QCoro::waitFor(source->selectLocalProfile(profiles[0].id));
        const QByteArray bytes = QCoro::waitFor(source->exportLocalBackup(password));

        AppStateFixture second;
        auto target = second.start();
        QCoro::waitFor(target->enterLocal());
        // This profile must survive the failed import and vanish with the successful one, since
        // importing replaces the local data instead of merging into it.
        target->local()->createProfile(u"Replaced"_s);
        QCOMPARE(outcomeOf(target->importLocalBackup(bytes, u"wrong password"_s)),
                 u"BackupException(error_backup_password_wrong)"_s);
        QCOMPARE(target->local()->profiles().size(), 1);

        QCoro::waitFor(target->importLocalBackup(bytes, password));
        QCOMPARE(target->phase(), AppPhase::localProfiles);
        QVERIFY(!target->repo());
        QCOMPARE(contentOf(*target->local()), contentOf(*source->local()));
        // Profile ids survive the round trip, so an id taken from the source selects the same
        // profile here.
        QCoro::waitFor(target->selectLocalProfile(profiles[0].id));
        QCOMPARE(target->phase(), AppPhase::home);
    }

    // A successful import ends on the profile list even when the current profile survives it.
    void importLeavesTheCurrentProfile()
    {
        AppStateFixture computer;
        auto state = computer.start();
        QCoro::waitFor(state->enterLocal());
        const QString id = state->local()->createProfile(u"Ann"_s).id;
        QCoro::waitFor(state->selectLocalProfile(id));
        const QByteArray bytes = QCoro::waitFor(state->exportLocalBackup(password));
        // The backup holds the very profile in use, so its id exists before and after the import,
        // yet the selection is still dropped.
        QCoro::waitFor(state->importLocalBackup(bytes, password));
        QCOMPARE(state->phase(), AppPhase::localProfiles);
        QVERIFY(!state->repo());
    }

    void backupNeedsLocalMode()
    {
        AppStateFixture computer;
        auto state = computer.start();
        // No enterLocal() has run, so both calls must fail with the same error and leave the app
        // on the welcome phase.
        QCOMPARE(outcomeOf(state->exportLocalBackup(password)), u"BackupException(error_backup_local_only)"_s);
        QCOMPARE(outcomeOf(state->importLocalBackup("VRBK1", password)),
                 u"BackupException(error_backup_local_only)"_s);
        QCOMPARE(state->phase(), AppPhase::welcome);
    }

};

VARNEL_TEST(TestAppStateBackup)
#include "test_app_state_backup.moc"
