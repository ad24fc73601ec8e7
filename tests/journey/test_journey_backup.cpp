// SPDX-License-Identifier: GPL-3.0-or-later
#include "journey/home_steps.h"
#include "journey/journey_harness.h"
#include "journey/test_journey_security_steps.h"
#include "scripted_file_picker.h"
#include "test_registry.h"

#include "repo/local_workspace.h"
#include "repo/messenger_repository.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Checks a backup round trip by comparing sorted snapshots taken from the workspace and repository
// before the export and after the restore, while the steps in between go through the window. One
// snapshot covers the whole workspace and needs no open profile; the other reads the open
// profile's repository, so after the restore it has to wait until that profile's card is clicked.
// Export and restore are given the same path and the same password.
bool openDataPage(Journey &journey)
{
    return home_steps::openSettingsPage(journey, u"settingsRow_data_and_account"_s, u"dataPage"_s);
}

// What a workspace holds that a backup must bring back: the profiles, and the stored files by
// name and size.
QStringList contentsOf(LocalWorkspace &workspace)
{
    QStringList lines;
    for (const UserProfile &profile : workspace.profiles())
        lines << profile.id + u' ' + profile.displayName;
    // The folder is left out of each line, so a file counts as restored wherever it lies below
    // filesDir, as long as its name and size match.
    QDirIterator files(workspace.filesDir(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        lines << files.fileInfo().fileName() + u' ' + QString::number(files.fileInfo().size());
    }
    // Directory iteration has no fixed order; sorting lets two snapshots be compared with a plain
    // equality.
    lines.sort();
    return lines;
}

// The chats of the profile open now, with their message counts.
QStringList chatsOf(MessengerRepository &repo)
{
    QStringList chats;
    for (const Chat &chat : QCoro::waitFor(repo.listChats()))
        chats << chat.id + u' ' + QString::number(QCoro::waitFor(repo.loadMessages(chat.id, 500)).size());
    chats.sort();
    return chats;
}

} // namespace

// The demo workspace saved to a backup, wiped, a new profile made, then the backup restored.
class TestJourneyBackup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { JOURNEY_SKIP_WITHOUT_KEYRING(); }

    void exportWipeRestore()
    {
        // Declared before the journey, so it is destroyed after it, and separate from the
        // workspace, so the backup outlives the wipe.
        QTemporaryDir files;
        Journey journey;
        QString first;
        QString firstId;
        {
            // The earlier run ends with this block, before the window starts on the same data. The
            // profile selected here is the one the window then opens without asking.
            auto previous = journey.earlierRun();
            QCoro::waitFor(previous->enterLocal());
            const QList<UserProfile> people = previous->local()->seedDemo();
            QCoro::waitFor(previous->selectLocalProfile(people.first().id));
            first = people.first().displayName;
            firstId = people.first().id;
        }
        QVERIFY(journey.start());
        // The window installs the system's dialogs: the scripted ones go in after it.
        ScopedFilePicker dialogs;
        JOURNEY_VERIFY(journey, home_steps::showsUser(journey, first));
        const QStringList before = contentsOf(*journey.state().local());
        const QStringList chatsBefore = chatsOf(*journey.state().repo());
        // Profiles and files together give exactly three lines, so the later comparison can't pass
        // on two empty lists.
        QCOMPARE(before.size(), 3);
        QVERIFY(!chatsBefore.isEmpty());

        const QString backup = files.filePath(u"demo.vrbackup"_s);
        dialogs.choose({backup});
        JOURNEY_VERIFY(journey, openDataPage(journey));
        QVERIFY(journey.click(u"dataRow_backup_export"_s));
        JOURNEY_VERIFY(journey, security_steps::answerPrompt(journey, u"backup_password"_s, u"demo-backup-pw"_s));
        // A missing file has size 0, so this waits for the first bytes. They don't mean the export
        // is finished, hence the wait for busy to clear before anything is wiped.
        JOURNEY_VERIFY(journey, journey.waitFor([&] { return QFileInfo(backup).size() > 0; }));
        JOURNEY_VERIFY(journey, journey.waitFor([&] { return !journey.find(u"dataPage"_s)->property("busy").toBool(); }));

        QVERIFY(journey.click(u"dataRow_wipe_local"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"confirmOk"_s));
        QVERIFY(journey.click(u"confirmOk"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"welcomeScreen"_s));
        // The directory itself must be gone, so what is found later can't be left over from before
        // the wipe.
        QVERIFY(!QDir(journey.state().localDir()).exists());

        QVERIFY(journey.click(u"modeLocal"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"newProfile"_s));
        QVERIFY(journey.click(u"newProfile"_s));
        JOURNEY_VERIFY(journey, security_steps::answerPrompt(journey, u"new_profile"_s, u"Zed"_s));
        JOURNEY_VERIFY(journey, home_steps::showsUser(journey, u"Zed"_s));

        dialogs.choose({backup});
        JOURNEY_VERIFY(journey, openDataPage(journey));
        QVERIFY(journey.click(u"dataRow_backup_restore"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"confirmOk"_s));
        QVERIFY(journey.click(u"confirmOk"_s));
        JOURNEY_VERIFY(journey, security_steps::answerPrompt(journey, u"backup_password"_s, u"demo-backup-pw"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"localProfilesScreen"_s));
        JOURNEY_VERIFY(journey, journey.waitUntilGone(u"dataPage"_s));
        // Equality also proves that Zed is gone: the restore replaces the workspace, and a merged
        // one would hold an extra line.
        QCOMPARE(contentsOf(*journey.state().local()), before);
        QVERIFY(journey.click(u"profileCard_"_s + firstId));
        JOURNEY_VERIFY(journey, home_steps::showsUser(journey, first));
        QCOMPARE(chatsOf(*journey.state().repo()), chatsBefore);
    }
};

VARNEL_TEST(TestJourneyBackup)
#include "test_journey_backup.moc"
