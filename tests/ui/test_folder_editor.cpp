// SPDX-License-Identifier: GPL-3.0-or-later
#include "local_chats_fixture.h"
#include "test_folder_ids.h"
#include "test_registry.h"

#include "core/json.h"
#include "i18n.h"
#include "ui/settings/folder_chats_model.h"
#include "ui/settings/folder_editor_state.h"
#include "ui/settings/settings_guard.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Runs the folder editor against a real AppState and checks its fields, its chat list and what a
// save leaves in the settings. A test constructs a FolderEditorState for a folder id, or an empty
// id for a new folder, calls start(), changes fields or ticks chats, then runs saveFlow() to its
// end. The chats arrive asynchronously after start(), so tests that use rows wait for them first.
// Results are read from the live settings or loaded again from the fixture's directory. The last
// class covers a state that has no repository.
QStringList rowsOf(const FolderChatsModel &model)
{
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids << model.idAt(row);
    return ids;
}

// Gives -1 when the chat has no row, as before the chats have loaded; setChecked() ignores that
// row, so a tick made too early would be lost without an error.
int rowOf(const FolderChatsModel &model, const QString &chatId)
{
    return int(rowsOf(model).indexOf(chatId));
}

} // namespace

// The folder editor of Alice's local profile: its fields, the chats it offers (active, then
// archived) and what saving stores in the settings file.
class TestFolderEditor : public QObject, LocalChatsFixture
{
    Q_OBJECT

    QString _groupId, _borisId, _vikaId;

    // Points at the list's own element, not at a copy, so use it before the folders change again.
    // Gives nullptr when no folder has the id.
    const ChatFolder *stored(const QString &folderId) const
    {
        for (const ChatFolder &folder : state->settings().folders) {
            if (folder.id == folderId)
                return &folder;
        }
        return nullptr;
    }
    // An overload of the test slot save(). It stands outside the slots, so Qt Test doesn't run it,
    // and it blocks until the whole guarded flow has finished.
    void save(FolderEditorState &editor) { QCoro::waitFor(settings_kit::guard(&editor, editor.saveFlow())); }
    // The spy sees only signals emitted after it is made. Call this after start() and before
    // anything turns the event loop, or chatsLoaded may have passed already and the wait times
    // out.
    static void waitForChats(FolderEditorState &editor)
    {
        QSignalSpy loaded(&editor, &FolderEditorState::chatsLoaded);
        QVERIFY(loaded.wait(5000));
    }

private Q_SLOTS:
    void init()
    {
        start();
        QCoro::waitFor(state->selectLocalProfile(alice.id));
        // The tests compare translated texts such as "Unread" and "Give the folder a name.", so
        // the language has to be fixed.
        QCoro::waitFor(I18n::instance().load(u"en"_s));
        MessengerRepository &repo = *state->repo();
        _borisId = QCoro::waitFor(repo.openDirect(boris.id)).id;
        // Moves the clock between the creations, so the chats don't share one time.
        fixture.clock.advance(1000);
        _groupId = QCoro::waitFor(repo.createGroup(u"Trip"_s, {boris.id, vika.id})).id;
        fixture.clock.advance(1000);
        _vikaId = QCoro::waitFor(repo.openDirect(vika.id)).id;
        // Makes Vika's chat the one archived chat; its row therefore comes after Boris's and the
        // group's.
        QCoro::waitFor(repo.setChatPrefs(_vikaId, ChatPrefsChange{.archived = true}));
        // Gives three folders in a fixed order, personal, groups, unread, which later tests
        // address by index.
        QCoro::waitFor(state->updateSettings([](Settings &s) { s.folders = Settings::defaultFolders(); }));
        // Drops whatever the setup reported, since tests compare the snacks as a whole list.
        host.snacks.clear();
    }
    void cleanup() { stop(); }

    // Creating starts empty; editing starts from the stored folder, a default one under its
    // translated name.
    void fieldsStartFromTheFolder()
    {
        // Index 2 is "unread". Vika's archived chat is put before the active group, the reverse of
        // their rows, so the check of chosen() below can tell stored order from row order.
        QCoro::waitFor(state->updateSettings([this](Settings &s) {
            s.folders[2].chatIds = {_vikaId, _groupId};
        }));
        FolderEditorState created(*state, QString());
        created.start();
        QVERIFY(created.creating());
        QCOMPARE(created.name(), QString());
        QVERIFY(!created.direct() && !created.groups() && !created.unreadOnly());
        QVERIFY(created.chats()->chosen().isEmpty());

        FolderEditorState edited(*state, u"unread"_s);
        edited.start();
        QVERIFY(!edited.creating());
        QCOMPARE(edited.name(), u"Unread"_s);
        QVERIFY(edited.direct() && edited.groups() && edited.unreadOnly());
        // Passes before the chats have loaded: the chosen ids come from the stored folder and
        // don't depend on rows.
        QCOMPARE(edited.chats()->chosen(), (QStringList{_vikaId, _groupId}));
        waitForChats(edited);
        FolderChatsModel &chats = *edited.chats();
        QCOMPARE(chats.data(chats.index(rowOf(chats, _groupId)), FolderChatsModel::CheckedRole).toBool(), true);
        QCOMPARE(chats.data(chats.index(rowOf(chats, _borisId)), FolderChatsModel::CheckedRole).toBool(), false);
    }

    // Every active chat in the repository's order, then the archived ones, each with its title.
    void chatsActiveThenArchived()
    {
        FolderEditorState editor(*state, QString());
        // Attached before start(), so it watches the model while the rows come in; a breach of the
        // model rules fails the test.
        QAbstractItemModelTester tester(editor.chats(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        editor.start();
        QVERIFY(editor.hasRepo());
        waitForChats(editor);
        const QStringList active = idsOf(QCoro::waitFor(state->repo()->listChats(false)));
        const QStringList archived = idsOf(QCoro::waitFor(state->repo()->listChats(true)));
        QCOMPARE(archived, QStringList{_vikaId});
        QVERIFY(active.contains(_borisId) && active.contains(_groupId));
        // Compares the complete list, so a missing, doubled or misplaced chat fails as well.
        QCOMPARE(rowsOf(*editor.chats()), active + archived);
        FolderChatsModel &chats = *editor.chats();
        QCOMPARE(chats.data(chats.index(rowOf(chats, _vikaId)), FolderChatsModel::TitleRole).toString(), u"Vika"_s);
        QCOMPARE(chats.data(chats.index(rowOf(chats, _groupId)), FolderChatsModel::TitleRole).toString(), u"Trip"_s);
    }

    // Ticks keep the order in which they were made; unticking and ticking again moves a chat last.
    void ticksKeepTheirOrder()
    {
        FolderEditorState editor(*state, QString());
        editor.start();
        waitForChats(editor);
        FolderChatsModel &chats = *editor.chats();
        QSignalSpy repaints(&chats, &QAbstractItemModel::dataChanged);
        // With V, G and B for the three chats, the list goes V; V,G; V,G,B; G,B; G,B,V. The sixth
        // call ticks a chat that is already ticked and changes nothing.
        chats.setChecked(rowOf(chats, _vikaId), true);
        chats.setChecked(rowOf(chats, _groupId), true);
        chats.setChecked(rowOf(chats, _borisId), true);
        chats.setChecked(rowOf(chats, _vikaId), false);
        chats.setChecked(rowOf(chats, _vikaId), true);
        chats.setChecked(rowOf(chats, _vikaId), true);
        QCOMPARE(chats.chosen(), (QStringList{_groupId, _borisId, _vikaId}));
        // Six calls but five signals: the repeated tick doesn't repaint its row.
        QCOMPARE(repaints.size(), 5);
        // One row before the first and one past the last: both are ignored, and the three ticks
        // stay.
        chats.setChecked(-1, true);
        chats.setChecked(chats.rowCount(), true);
        QCOMPARE(chats.chosen().size(), 3);
    }

    // An empty `folderId` means a new folder. `typed` without a value leaves the name alone, which
    // differs from typing an empty one. `closed` tells whether the editor asks to be closed.
    void save_data()
    {
        QTest::addColumn<QString>("folderId");
        QTest::addColumn<std::optional<QString>>("typed");
        QTest::addColumn<bool>("deletedMeanwhile");
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QStringList>("snacks");
        const std::optional<QString> untouched;
        QTest::newRow("new, trimmed") << QString() << std::optional<QString>(u"  Work  "_s) << false << u"Work"_s << true
                                      << QStringList{};
        // The editor shows "Personal", but the stored name stays empty, so the folder goes on
        // being shown under its translated name.
        QTest::newRow("default unchanged") << u"personal"_s << untouched << false << QString() << true << QStringList{};
        QTest::newRow("default renamed") << u"personal"_s << std::optional<QString>(u"Family"_s) << false << u"Family"_s
                                         << true << QStringList{};
        // Trimmed, " Groups " equals the translated name, so it counts as no renaming and the
        // stored name stays empty.
        QTest::newRow("default, its name retyped with spaces")
            << u"groups"_s << std::optional<QString>(u" Groups "_s) << false << QString() << true << QStringList{};
        // The editor closes without a message, and the save doesn't bring the folder back.
        QTest::newRow("deleted meanwhile") << u"groups"_s << std::optional<QString>(u"Gone"_s) << true << QString()
                                           << true << QStringList{};
        // A blank name is refused: the editor stays open, one message appears and nothing is
        // stored.
        QTest::newRow("new, blank") << QString() << std::optional<QString>(u"   "_s) << false << QString() << false
                                    << QStringList{u"Give the folder a name."_s};
        QTest::newRow("edited to blank") << u"unread"_s << std::optional<QString>(QString()) << false << QString()
                                         << false << QStringList{u"Give the folder a name."_s};
    }
    void save()
    {
        QFETCH(QString, folderId);
        QFETCH(std::optional<QString>, typed);
        QFETCH(bool, deletedMeanwhile);
        QFETCH(QString, storedName);
        QFETCH(bool, closed);
        QFETCH(QStringList, snacks);
        FolderEditorState editor(*state, folderId);
        editor.start();
        if (typed)
            editor.setName(*typed);
        // Runs after start(), so the editor already holds the fields of a folder that the settings
        // no longer have.
        if (deletedMeanwhile) {
            QCoro::waitFor(state->updateSettings(
                [folderId](Settings &s) { s.folders.removeIf([&](const ChatFolder &f) { return f.id == folderId; }); }));
        }
        // Taken after the deletion, so for that row "unchanged" means that the folder is still
        // gone.
        const QList<ChatFolder> before = state->settings().folders;
        QSignalSpy closes(&editor, &FolderEditorState::closeRequested);
        // Moved after the editor has started, so the id check below tells the time of saving from
        // the time of opening.
        fixture.clock.advance(1234);
        save(editor);

        QCOMPARE(closes.size(), closed ? 1 : 0);
        QCOMPARE(host.snacks, snacks);
        // Loaded from disk, not from the state, so a change that stayed in memory would not pass.
        const QList<ChatFolder> after = Settings::load(fixture.dir.path()).folders;
        if (!closed || deletedMeanwhile) {
            QCOMPARE(after.size(), before.size());
            // Compares each folder in its written form, which catches a changed field as well as a
            // changed order.
            for (qsizetype i = 0; i < after.size(); ++i)
                QVERIFY(after[i].toJson() == before[i].toJson());
            return;
        }
        if (folderId.isEmpty()) {
            QCOMPARE(after.size(), before.size() + 1);
            const ChatFolder &added = after.last();
            // Prints the id on failure. The pattern fixes its shape, "f" and 13 digits; the next
            // check fixes its value, the clock's reading at the save.
            QVERIFY2(QRegularExpression(u"^f\\d{13}$"_s).match(added.id).hasMatch(), qPrintable(added.id));
            QCOMPARE(added.id, u"f"_s + QString::number(fixture.clock.nowMs()));
            QCOMPARE(added.name, storedName);
            return;
        }
        QCOMPARE(after.size(), before.size());
        // Read from the live state, while the size above comes from the file, so the two checks
        // cover both places. Rows with a deleted folder have returned by now, so the pointer is
        // used directly.
        QCOMPARE(stored(folderId)->name, storedName);
    }

    // Editing changes the stored folder in place, its id and position kept, the chats in the
    // order ticked; settings.json holds each folder's keys in a fixed order.
    void editInPlace()
    {
        FolderEditorState editor(*state, u"groups"_s);
        editor.start();
        waitForChats(editor);
        editor.setDirect(true);
        editor.setGroups(false);
        editor.setUnreadOnly(true);
        editor.setName(u"Close ones"_s);
        FolderChatsModel &chats = *editor.chats();
        // Vika's chat is ticked first although its row comes after Boris's, so the stored ids can
        // show the order of ticking.
        chats.setChecked(rowOf(chats, _vikaId), true);
        chats.setChecked(rowOf(chats, _borisId), true);
        save(editor);

        const QList<ChatFolder> folders = Settings::load(fixture.dir.path()).folders;
        QCOMPARE(folders.size(), 3);
        // "groups" was second among the defaults and has to stay there; a save that removed and
        // appended it would put it at index 2.
        const ChatFolder &edited = folders.at(1);
        QCOMPARE(edited.id, u"groups"_s);
        QCOMPARE(edited.name, u"Close ones"_s);
        QVERIFY(edited.direct && !edited.groups && edited.unreadOnly);
        QCOMPARE(edited.chatIds, (QStringList{_vikaId, _borisId}));

        QFile file(QDir(fixture.dir.path()).filePath(u"settings.json"_s));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const Json written = json::parse(file.readAll());
        QStringList keys;
        for (const auto &[key, value] : written.at("folders").at(1).items())
            keys << QString::fromStdString(key);
        // Sorted keys would begin with "chats", so this also relies on Json keeping the order of
        // the file.
        QCOMPARE(keys, (QStringList{u"id"_s, u"name"_s, u"direct"_s, u"groups"_s, u"unread_only"_s, u"chats"_s}));
        QVERIFY(written.at("folders").at(1).at("chats")
                == Json::array({_vikaId.toStdString(), _borisId.toStdString()}));
    }

    // Another profile chosen while the editor is open: Alice's repository goes, and its chats
    // with it; the editor is left without a repository, not with a dangling one.
    void repositoryReplacedUnderTheEditor()
    {
        FolderEditorState editor(*state, u"personal"_s);
        editor.start();
        // The chats have not been waited for, so their loading may still be under way when the
        // profile changes.
        QCoro::waitFor(state->selectLocalProfile(boris.id));
        QTRY_VERIFY(!editor.hasRepo());
        QCOMPARE(editor.chats()->rowCount(), 0);
        // Gives a late answer from the old repository a chance to arrive; it must not fill the
        // emptied list.
        QCoreApplication::processEvents();
        QCOMPARE(editor.chats()->rowCount(), 0);
        // Folders are stored in the settings, not in the repository, so saving has to work without
        // one.
        editor.setName(u"Still mine"_s);
        save(editor);
        QCOMPARE(state->settings().folders.first().name, u"Still mine"_s);
    }

    // The editor closed while its chats are still coming, or while it saves: nothing follows.
    void closedMidFlight()
    {
        // Held by pointer so that the editor can be destroyed at a chosen moment, here with its
        // chats still loading. The event pass after that lets pending work run without it.
        auto editor = std::make_unique<FolderEditorState>(*state, QString());
        editor->start();
        editor.reset();
        QCoreApplication::processEvents();

        auto saving = std::make_unique<FolderEditorState>(*state, QString());
        saving->start();
        saving->setName(u"Late"_s);
        // A QCoro task starts running at once, so the save is already under way when the editor is
        // destroyed on the next line.
        QCoro::Task<void> flow = settings_kit::guard(saving.get(), saving->saveFlow());
        saving.reset();
        // The task can be moved but not copied. Waiting for it shows that the flow ends properly
        // although its editor is gone.
        QCoro::waitFor(std::move(flow));
        // The name was accepted before the editor went, so the folder is still stored.
        QCOMPARE(state->settings().folders.last().name, u"Late"_s);
        QVERIFY(host.snacks.isEmpty());
    }
};

// Without a current repository there are no chats to choose, and the folder still saves.
class TestFolderEditorWithoutRepository : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void savesWithoutChats()
    {
        // No profile is selected after start(), which is what leaves the state without a
        // repository.
        AppStateFixture fixture;
        std::unique_ptr<AppState> state = fixture.start();
        QVERIFY(!state->repo());
        FolderEditorState editor(*state, QString());
        editor.start();
        QVERIFY(!editor.hasRepo());
        QCOMPARE(editor.chats()->rowCount(), 0);
        editor.setName(u"Solo"_s);
        editor.setGroups(true);
        QSignalSpy closes(&editor, &FolderEditorState::closeRequested);
        // Passes through the same guard as the other saves; the missing repository neither stops
        // the save nor keeps the editor open.
        QCoro::waitFor(settings_kit::guard(&editor, editor.saveFlow()));
        QCOMPARE(closes.size(), 1);
        QCOMPARE(state->settings().folders.last().name, u"Solo"_s);
        QVERIFY(state->settings().folders.last().groups);
    }
};

// Each class needs its own registration, while the one .moc include below serves both.
VARNEL_TEST(TestFolderEditor)
VARNEL_TEST(TestFolderEditorWithoutRepository)
#include "test_folder_editor.moc"
