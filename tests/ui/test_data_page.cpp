// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_state_fixture.h"
#include "async_test.h"
#include "recording_ui_host.h"
#include "scripted_file_picker.h"
#include "stuck_file.h"
#include "test_privacy_fixtures.h"
#include "test_registry.h"

#include "core/errors.h"
#include "i18n.h"
#include "repo/local_workspace.h"
#include "repo/online/online_repository.h"
#include "ui/settings/data_page_state.h"
#include "ui/settings/settings_guard.h"

#include <QFile>
#include <QMetaEnum>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>

using namespace Qt::StringLiterals;

namespace {

// Prompts wait for the gate while held: the test changes the world between two steps.
class HeldPromptHost : public RecordingUiHost
{
public:
    // Only promptText looks at this, so confirmations and file dialogs are answered at once even
    // while it is set.
    bool hold = false;
    // Settled once by release(). open() puts a new one here for each test, so a gate opened in one
    // test does not let the next test's prompts through.
    Gate gate = makeGate();
    // Counts the prompts that have reached the gate and does not go down when they leave it. A
    // test polls for 1 to know that the flow is suspended at its prompt.
    int waiting = 0;

    // May be called twice: close() calls it again after a test has already released, and the check
    // keeps the gate from being settled a second time. The call in close() also frees a flow that
    // a failed check left suspended.
    void release()
    {
        if (!gate->isSettled())
            gate->setValue();
    }
    // The request is taken by value, so it lives in the coroutine's frame while the prompt waits.
    // It reaches the recording host only after the gate, so a held prompt is counted in waiting
    // but is not in prompts yet.
    QCoro::Task<std::optional<QString>> promptText(PromptRequest request) override
    {
        if (hold) {
            // The handle is copied before the wait, so this prompt stays with the gate it began on
            // even if the member is replaced meanwhile.
            const Gate held = gate;
            ++waiting;
            co_await held->ready();
        }
        co_return co_await RecordingUiHost::promptText(std::move(request));
    }
};

// The closing co_return makes this a coroutine even though each path throws. The exception is
// therefore kept in the task and comes out where the task is awaited, inside the guard under test,
// and not while the guard's argument is being built.
QCoro::Task<void> failWith(int kind)
{
    if (kind == 0)
        throw FileError(u"cannot remove"_s);
    if (kind == 1)
        throw BackupException(u"error_backup_format"_s);
    if (kind == 2)
        throw RepositoryException(u"error_offline"_s);
    throw StateError(u"odd"_s);
    co_return;
}

// The names are the enumerators' own spelling, and the expected logs are written with them:
// renaming an AppPhase value breaks those comparisons at run time, not at compile time.
QString phaseName(AppPhase phase)
{
    return QString::fromLatin1(QMetaEnum::fromType<AppPhase>().valueToKey(int(phase)));
}

// One line per step as the page and the state take it: "close" with the phase it closed in,
// and every phase the application state moves to.
struct CallLog
{
    // Both signals write to this one list, which is what makes their relative order visible.
    QStringList lines;
    QList<QMetaObject::Connection> connections;

    // The lambdas keep the log's address, so the log must stay where it is while connected. The
    // phase at the time of the call is not logged: starting in home, two changes that stay in home
    // add nothing, and a move to welcome adds "welcome".
    void follow(DataPageState &page, AppState &state)
    {
        AppPhase last = state.phase();
        connections << QObject::connect(&page, &DataPageState::closeToHome, [this, &state] {
            lines << u"close in "_s + phaseName(state.phase());
        });
        // The lambda has its own copy of last, and mutable lets it update that copy from one
        // signal to the next. AppState emits changed for other reasons too, so an unchanged phase
        // is skipped.
        connections << QObject::connect(&state, &AppState::changed, [this, &state, last]() mutable {
            if (state.phase() != last)
                lines << phaseName(last = state.phase());
        });
    }
    // The connections have no context object and would outlive the log. The state does live on:
    // close() wipes it after the test's locals are gone, and that signal would write into a dead
    // list.
    ~CallLog()
    {
        for (const QMetaObject::Connection &c : connections)
            QObject::disconnect(c);
    }
};

// Local mode with one profile of a real workspace.
struct LocalData
{
    // Declared before the state that is started from it, so it is destroyed after it.
    AppStateFixture fixture;
    std::unique_ptr<AppState> state;
    HeldPromptHost host;
    std::unique_ptr<ScopedFilePicker> picker;
    QTemporaryDir files;
    UserProfile alice;

    // Leaves the state in home with Alice's profile open, which is where the tests start. The host
    // is installed before the state is used, and the translations are loaded before a test
    // compares texts.
    void open()
    {
        state = fixture.start();
        // The host object is shared by all tests, so its records and leftover scripted answers are
        // cleared here. The assignment covers only the base part; the three members of the derived
        // class are reset by hand below.
        static_cast<RecordingUiHost &>(host) = RecordingUiHost();
        host.hold = false;
        host.waiting = 0;
        host.gate = makeGate();
        ui_services::install(state.get(), &host);
        picker = std::make_unique<ScopedFilePicker>();
        QCoro::waitFor(I18n::instance().load(u"en"_s));
        QCoro::waitFor(state->enterLocal());
        alice = state->local()->createProfile(u"Alice"_s, u"alice"_s);
        QCoro::waitFor(state->selectLocalProfile(alice.id));
    }
    // The gate opens first, while the state and the host still exist for a flow that resumes. The
    // wipe expects local mode, so tests that end in welcome call enterLocal() before they return.
    void close()
    {
        host.release();
        picker.reset();
        RecordingUiHost::uninstall();
        QCoro::waitFor(state->wipeLocal());
        state.reset();
    }
    // A backup of the workspace as it is now, written where the test can pick it.
    QString backup(const QString &password)
    {
        // The bytes are taken at this moment, so a profile created after the call is not in the
        // backup.
        const QByteArray bytes = QCoro::waitFor(state->exportLocalBackup(password));
        const QString path = files.filePath(u"kept.vrbackup"_s);
        // The file is closed by its destructor on return, so its content is complete before the
        // picker hands out the path. Opening it for writing truncates it, which lets each data row
        // reuse the same name in the shared folder.
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        return path;
    }
    ScriptedFilePicker &dialogs() { return **picker; }
    // Keeps the order in which the workspace lists its profiles. The comparisons depend on that
    // order, not only on the set of names.
    QStringList profileNames()
    {
        QStringList names;
        for (const UserProfile &p : state->local()->profiles())
            names << p.displayName;
        return names;
    }
};

} // namespace

// The data page in local mode: the backup's export and restore, the switches and the wipe, each
// closing the settings in the right order.
class TestDataPage : public QObject, LocalData
{
    Q_OBJECT

    void run(DataPageState &page, QCoro::Task<void> flow) { QCoro::waitFor(settings_kit::guard(&page, std::move(flow))); }

private Q_SLOTS:
    // Qt Test runs this and cleanup() around each data row, not just each function, so a row never
    // sees the profiles of the row before it.
    void init() { open(); }
    void cleanup() { close(); }

    // The function takes a plain date, so choosing the time zone is left to its caller. Month and
    // day are padded to two digits: 5 March becomes 03-05.
    void fileNameByLocalDate()
    {
        QCOMPARE(DataPageState::backupFileName(QDate(2027, 3, 5)), u"varnel-backup-2027-03-05.vrbackup"_s);
        QCOMPARE(DataPageState::backupFileName(QDate(2026, 12, 31)), u"varnel-backup-2026-12-31.vrbackup"_s);
    }

    // An empty optional stands for a cancelled prompt, and an empty notice for no message. The two
    // passwords sit on either side of the minimum length: 7 characters are refused and 8 accepted.
    void exportPassword_data()
    {
        QTest::addColumn<std::optional<QString>>("password");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("notice");
        QTest::newRow("cancelled") << std::optional<QString>() << false << QString();
        QTest::newRow("7 characters") << std::optional<QString>(u"1234567"_s) << false << u"error_backup_password"_s;
        // This row has to stay last. It leaves out.vrbackup in a folder that open() does not
        // renew, and the rows before it check that the file does not exist.
        QTest::newRow("8 characters") << std::optional<QString>(u"12345678"_s) << true << u"saved_to"_s;
    }
    void exportPassword()
    {
        QFETCH(std::optional<QString>, password);
        QFETCH(bool, saved);
        QFETCH(QString, notice);
        const QString target = files.filePath(u"out.vrbackup"_s);
        picker->choose({target});
        DataPageState page(*state);
        host.promptAnswers.push_back(password);
        run(page, page.exportFlow());
        QCOMPARE(host.prompts.first().title, ::tr(u"backup_password"_s));
        QCOMPARE(host.prompts.first().hint, ::tr(u"backup_password_hint"_s));
        QVERIFY(host.prompts.first().obscure);
        // The password is checked before a save dialog opens, so a refused or cancelled one leaves
        // the picker unasked.
        QCOMPARE(dialogs().asked.size(), saved ? 1 : 0);
        QCOMPARE(QFile::exists(target), saved);
        QVERIFY(!page.busy());
        if (!saved) {
            QCOMPARE(host.snacks, notice.isEmpty() ? QStringList() : QStringList{::tr(notice)});
            return;
        }
        QCOMPARE(host.snacks, QStringList{::tr(notice, {{u"path"_s, target}})});
        QCOMPARE(dialogs().asked.first().kind, OpenSaveFileArgs::Kind::Save);
        QCOMPARE(dialogs().asked.first().dialogTitle, std::optional<QString>(::tr(u"backup_export"_s)));
        // The file is a backup this password restores.
        QFile written(target);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // Only the row that saved gets here, so the optional holds a password. Decrypting with it
        // shows that the file was written whole and with the password typed in the prompt.
        QCoro::waitFor(state->importLocalBackup(written.readAll(), *password));
        QCOMPARE(profileNames(), QStringList{u"Alice"_s});
    }

    // The suggested name follows the local date: late on 5 March in New York is already
    // 6 March in UTC.
    void exportNameAtLocalMidnight()
    {
        // A null result means the variable was not set, which differs from set but empty. The
        // guard below needs that difference to put the environment back as it was.
        const QByteArray zone = qgetenv("TZ");
        qputenv("TZ", "America/New_York");
        tzset();
        // A failing check returns from the function early, so the zone is restored by a scope
        // guard; otherwise later tests in this process would run in New York time. Each change of
        // TZ is followed by tzset() so that the C library reads it again.
        const auto restoreZone = qScopeGuard([&] {
            if (zone.isNull())
                qunsetenv("TZ");
            else
                qputenv("TZ", zone);
            tzset();
        });
        // 23:30 at UTC-5 is 04:30 UTC on the next day. The line below checks that the zone took
        // effect: if local time were UTC, both dates would be the same and the test would prove
        // nothing.
        fixture.clock.setNow(QDateTime(QDate(2027, 3, 5), QTime(23, 30), Qt::LocalTime));
        QCOMPARE(fixture.clock.now().toUTC().date(), QDate(2027, 3, 6));
        // The suggested name is in the recorded request, so the dialog can be cancelled and no
        // file is needed.
        picker->cancel();
        DataPageState page(*state);
        host.promptAnswers.push_back(u"long enough"_s);
        run(page, page.exportFlow());
        QCOMPARE(dialogs().asked.size(), 1);
        QCOMPARE(dialogs().asked.first().fileName, std::optional<QString>(u"varnel-backup-2027-03-05.vrbackup"_s));
        // A cancelled save dialog says nothing.
        QVERIFY(host.snacks.isEmpty());
    }

    void restore_data()
    {
        QTest::addColumn<QString>("file"); // "backup", "junk" or "none" (cancelled)
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<std::optional<QString>>("password");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QStringList>("log");
        // Restoring logs the phase first and the close second, the reverse of switching and
        // wiping. The settings close only once the import has succeeded, so in the failing rows,
        // whose log is empty, they are still open to show the notice.
        QTest::newRow("restored") << u"backup"_s << true << std::optional<QString>(u"backup pw"_s) << QString()
                                  << QStringList{u"localProfiles"_s, u"close in localProfiles"_s};
        QTest::newRow("wrong password") << u"backup"_s << true << std::optional<QString>(u"wrong pw"_s)
                                        << u"error_backup_password_wrong"_s << QStringList();
        QTest::newRow("no backup") << u"junk"_s << true << std::optional<QString>(u"backup pw"_s)
                                   << u"error_backup_format"_s << QStringList();
        QTest::newRow("password cancelled") << u"backup"_s << true << std::optional<QString>() << QString() << QStringList();
        QTest::newRow("declined") << u"backup"_s << false << std::optional<QString>(u"backup pw"_s) << QString()
                                  << QStringList();
        QTest::newRow("no file") << u"none"_s << true << std::optional<QString>(u"backup pw"_s) << QString()
                                 << QStringList();
    }
    void restore()
    {
        QFETCH(QString, file);
        QFETCH(bool, confirmed);
        QFETCH(std::optional<QString>, password);
        QFETCH(QString, notice);
        QFETCH(QStringList, log);
        const QString kept = backup(u"backup pw"_s);
        // Boris is created after the backup was taken. His absence afterwards shows that a restore
        // replaces the workspace's profiles and does not merge them.
        state->local()->createProfile(u"Boris"_s);
        const QString junk = files.filePath(u"junk.vrbackup"_s);
        QFile out(junk);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("not a backup");
        out.close();
        if (file == u"none"_s)
            picker->cancel();
        else
            picker->choose({file == u"backup"_s ? kept : junk});
        // Both answers are queued for each row, even where the flow ends before asking. What is
        // left over is dropped when open() resets the host.
        host.confirmAnswers.push_back(confirmed);
        host.promptAnswers.push_back(password);

        DataPageState page(*state);
        CallLog calls;
        calls.follow(page, *state);
        run(page, page.restoreFlow());
        QCOMPARE(calls.lines, log);
        QCOMPARE(host.snacks, notice.isEmpty() ? QStringList() : QStringList{::tr(notice)});
        QVERIFY(!page.busy());
        // Calling first() needs a recorded confirmation, and the flow gets to that question only
        // after a file was picked.
        if (file != u"none"_s) {
            QCOMPARE(host.confirms.first().message, ::tr(u"backup_restore_confirm"_s));
            QCOMPARE(host.confirms.first().title, ::tr(u"backup_restore"_s));
            QVERIFY(host.confirms.first().danger);
        }
        const bool restored = log.contains(u"localProfiles"_s);
        QCOMPARE(profileNames(), restored ? QStringList{u"Alice"_s} : (QStringList{u"Alice"_s, u"Boris"_s}));
        // A failed restore leaves the profile open under the settings.
        QCOMPARE(state->phase(), restored ? AppPhase::localProfiles : AppPhase::home);
    }

    // The action is the name of a method of the page, called through the meta-object, and endsIn
    // is the phase the state must settle in.
    void closesBeforeTheStateChanges_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("endsIn");
        QTest::newRow("switch profile") << u"switchProfile"_s << u"localProfiles"_s;
        QTest::newRow("switch mode") << u"switchMode"_s << u"welcome"_s;
        QTest::newRow("wipe") << u"wipe"_s << u"welcome"_s;
    }
    void closesBeforeTheStateChanges()
    {
        QFETCH(QString, action);
        QFETCH(QString, endsIn);
        DataPageState page(*state);
        CallLog calls;
        calls.follow(page, *state);
        // Queued for each action, though only the wipe's question is checked below.
        host.confirmAnswers.push_back(true);
        // The call goes by name, as a page's markup would make it, and returns no task to wait on.
        // The end is found by polling the phase, and a misspelt action makes invokeMethod return
        // false.
        QVERIFY(QMetaObject::invokeMethod(&page, action.toLatin1().constData()));
        QTRY_COMPARE(state->phase() == AppPhase::home ? QString() : phaseName(state->phase()), endsIn);
        QVERIFY(!calls.lines.isEmpty());
        // Only the first and last entries are fixed, so the state may pass through other phases in
        // between. Closing in home means the page was told to go while its profile was still open.
        QCOMPARE(calls.lines.first(), u"close in home"_s);
        QCOMPARE(calls.lines.last(), endsIn);
        if (action == u"wipe"_s) {
            QCOMPARE(host.confirms.first().message, ::tr(u"wipe_local_confirm"_s));
            QCOMPARE(host.confirms.first().title, ::tr(u"wipe_local"_s));
            QCOMPARE(host.confirms.first().confirmLabel, ::tr(u"delete"_s));
            QVERIFY(host.confirms.first().danger);
            QVERIFY(!QDir(state->localDir()).exists());
        }
        QVERIFY(host.snacks.isEmpty());
        QCoro::waitFor(state->enterLocal());
    }

    // A declined wipe changes nothing and keeps the settings open.
    void declinedWipe()
    {
        DataPageState page(*state);
        CallLog calls;
        calls.follow(page, *state);
        host.confirmAnswers.push_back(false);
        // The flow is awaited directly here: an empty log means something only once the flow has
        // run to its end.
        QCoro::waitFor(windowGuard(state.get(), page.wipeFlow()));
        QVERIFY(calls.lines.isEmpty());
        QCOMPARE(profileNames(), QStringList{u"Alice"_s});
    }

    // The window's guard shows what failed after the page is gone; a folder left behind is
    // a storage failure.
    void windowGuardOutlivesThePage_data()
    {
        // Selects the exception thrown by failWith(). Backup and repository errors are shown by
        // the key they carry, while a file error becomes the storage notice and its own text is
        // not shown. Anything else gets the generic notice.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("notice");
        QTest::newRow("folder left") << 0 << u"error_storage"_s;
        QTest::newRow("backup") << 1 << u"error_backup_format"_s;
        QTest::newRow("repository") << 2 << u"error_offline"_s;
        QTest::newRow("other") << 3 << u"error_generic"_s;
    }
    void windowGuardOutlivesThePage()
    {
        QFETCH(int, kind);
        QFETCH(QString, notice);
        // No page exists in this test. The guard hangs on the application state alone, which is
        // why it can still report after the settings have closed.
        QCoro::waitFor(windowGuard(state.get(), failWith(kind)));
        QCOMPARE(host.snacks, QStringList{::tr(notice)});
    }

    // A file of the profile that cannot be removed: the wipe says so instead of passing for
    // done, and keeps the key that what is left needs; once the file can go, wiping again
    // takes the rest and the key.
    void wipeWithAFileThatStays()
    {
        const QString keyEntry = u"dbkey."_s + LocalWorkspace::keyName();
        const QString folder = state->localDir();
        // Read before the wipe, because the wipe closes the workspace that knows the path.
        const QString kept = QDir(state->local()->filesDir()).filePath(u"attachments/kept.bin"_s);
        {
            // The file is held for the length of this block. Leaving the block lets it go, so the
            // second wipe below can succeed.
            const StuckFile stuck(kept);
            if (!stuck.stuck())
                QSKIP("this file system cannot keep a file from its folder");
            // Makes sure the key exists beforehand; otherwise finding it after the failed wipe
            // would not show that it was kept.
            QVERIFY(QCoro::waitFor(fixture.store->read(keyEntry)));
            DataPageState page(*state);
            CallLog calls;
            calls.follow(page, *state);
            host.confirmAnswers.push_back(true);
            QCoro::waitFor(windowGuard(state.get(), page.wipeFlow()));
            QCOMPARE(host.snacks, QStringList{::tr(u"error_storage"_s)});
            QCOMPARE(calls.lines.first(), u"close in home"_s);
            QVERIFY(QFile::exists(kept));
            QVERIFY(QCoro::waitFor(fixture.store->read(keyEntry)));
            // Loaded again from disk, so this is what the next start would read: the profile is
            // still remembered while part of its data remains.
            QCOMPARE(Settings::load(fixture.dir.path()).lastLocalProfile, std::optional<QString>(alice.id));
            QCOMPARE(state->phase(), AppPhase::welcome);
        }
        QCoro::waitFor(state->enterLocal());
        QCoro::waitFor(state->wipeLocal());
        QVERIFY(!QDir(folder).exists());
        QVERIFY(!QCoro::waitFor(fixture.store->read(keyEntry)));
        QCoro::waitFor(state->enterLocal());
    }

    // The repository goes while the restore waits for its password: the import is refused
    // and said so; the page going meanwhile silences it.
    void repositoryGoneMidRestore_data()
    {
        QTest::addColumn<bool>("pageGoes");
        QTest::newRow("page stays") << false;
        QTest::newRow("page goes") << true;
    }
    void repositoryGoneMidRestore()
    {
        QFETCH(bool, pageGoes);
        picker->choose({backup(u"backup pw"_s)});
        host.confirmAnswers.push_back(true);
        host.promptAnswers.push_back(u"backup pw"_s);
        host.hold = true;
        auto page = std::make_unique<DataPageState>(*state);
        // The task starts at once and runs up to its first suspension, so it is kept in a variable
        // and awaited later, after the world has changed around it.
        QCoro::Task<void> flow = settings_kit::guard(page.get(), page->restoreFlow());
        // Once a prompt is waiting, the file has been picked and the confirmation given. Only the
        // password and the import are still to come.
        QTRY_COMPARE(host.waiting, 1);
        QVERIFY(page->busy());
        QCoro::waitFor(state->switchMode());
        QVERIFY(!page->hasRepo());
        // The page is destroyed while its own coroutine is suspended. The release comes after
        // this, so the flow resumes without its page and must finish without a notice.
        if (pageGoes)
            page.reset();
        host.release();
        QCoro::waitFor(std::move(flow));
        QCOMPARE(host.snacks, pageGoes ? QStringList() : QStringList{::tr(u"error_backup_local_only"_s)});
        if (page)
            QVERIFY(!page->busy());
        QCoro::waitFor(state->enterLocal());
    }

    // One export or restore at a time.
    void oneAtATime()
    {
        host.hold = true;
        DataPageState page(*state);
        QCoro::Task<void> first = settings_kit::guard(&page, page.exportFlow());
        QTRY_COMPARE(host.waiting, 1);
        QVERIFY(page.busy());
        // Neither call returns a task, so the event loop gets a turn before the checks. A second
        // export would raise waiting to 2, and a restore would have opened a file dialog.
        page.restoreBackup();
        page.exportBackup();
        QCoreApplication::processEvents();
        QCOMPARE(host.waiting, 1);
        QVERIFY(dialogs().asked.isEmpty());
        host.release();
        QCoro::waitFor(std::move(first));
        QVERIFY(!page.busy());
    }
};

// The data page of an online account: sign-out and wipe close the settings first.
class TestDataPageOnline : public QObject, AliceSignedIn
{
    Q_OBJECT

private Q_SLOTS:
    // The server has to exist before the client can sign in to it. A failed check here makes Qt
    // Test skip the test function.
    void init()
    {
        makeServer();
        QVERIFY(signIn(alice));
    }
    void cleanup() { signOut(); }

    void leave_data()
    {
        QTest::addColumn<bool>("wipe");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("sign out") << false << true;
        QTest::newRow("sign out declined") << false << false;
        QTest::newRow("wipe") << true << true;
        QTest::newRow("wipe declined") << true << false;
    }
    void leave()
    {
        QFETCH(bool, wipe);
        QFETCH(bool, confirmed);
        DataPageState page(*state);
        QVERIFY(!page.isLocal() && page.isOnline());
        CallLog calls;
        calls.follow(page, *state);
        host.confirmAnswers.push_back(confirmed);
        // Only the chosen flow is created, as the conditional evaluates one branch. The window's
        // guard is used because the page may be closed before the flow ends.
        QCoro::waitFor(windowGuard(state.get(), wipe ? page.wipeFlow() : page.signOutFlow()));
        const ConfirmRequest asked = host.confirms.first();
        QCOMPARE(asked.message, ::tr(wipe ? u"logout_wipe_confirm"_s : u"logout_confirm"_s));
        QCOMPARE(asked.title, ::tr(wipe ? u"logout_wipe"_s : u"logout"_s));
        QCOMPARE(asked.confirmLabel, ::tr(wipe ? u"delete"_s : u"ok"_s));
        QCOMPARE(asked.danger, wipe);
        QVERIFY(host.snacks.isEmpty());
        // Declining either question leaves the account signed in with its repository open, and
        // nothing is logged.
        if (!confirmed) {
            QVERIFY(calls.lines.isEmpty());
            QVERIFY(state->repo());
            return;
        }
        QCOMPARE(calls.lines.first(), u"close in home"_s);
        QCOMPARE(state->phase(), AppPhase::welcome);
        // Signing out keeps the account in the settings, so 1 remains for a later login; wiping
        // removes it, leaving 0. Both of them tell the server.
        QCOMPARE(Settings::load(computer->dir.path()).onlineAccounts.size(), wipe ? 0 : 1);
        QVERIFY(!server->requestsTo("POST", u"/api/v1/auth/logout"_s).isEmpty());
    }

    // The account's folder keeps a file: the failure is said, and the database key stays
    // with what is left of it.
    void wipeWithAFileThatStays()
    {
        // Taken while the repository is open, since it is gone after the wipe. The key names both
        // the account's folder and its entry in the key store.
        const QString key = repo()->account().key();
        const QString kept = QDir(computer->dir.path()).filePath(u"online/"_s + key + u"/files/kept.bin"_s);
        const StuckFile stuck(kept);
        if (!stuck.stuck())
            QSKIP("this file system cannot keep a file from its folder");
        const QString keyEntry = u"dbkey.online."_s + key;
        QVERIFY(QCoro::waitFor(computer->store->read(keyEntry)));
        DataPageState page(*state);
        host.confirmAnswers.push_back(true);
        QCoro::waitFor(windowGuard(state.get(), page.wipeFlow()));
        QCOMPARE(host.snacks, QStringList{::tr(u"error_storage"_s)});
        QVERIFY(QFile::exists(kept));
        QVERIFY(QCoro::waitFor(computer->store->read(keyEntry)));
        QCOMPARE(state->phase(), AppPhase::welcome);
    }
};

// The generated moc file is included after the classes because they are declared in this source
// file and not in a header.
VARNEL_TEST(TestDataPage)
VARNEL_TEST(TestDataPageOnline)
#include "test_data_page.moc"
