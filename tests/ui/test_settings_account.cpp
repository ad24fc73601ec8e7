// SPDX-License-Identifier: GPL-3.0-or-later
#include "async_test.h"
#include "local_chats_fixture.h"
#include "recording_ui_host.h"
#include "test_registry.h"
#include "test_settings_signed_in.h"

#include "data/chat_store.h"
#include "i18n.h"
#include "repo/online/online_repository.h"
#include "ui/settings/account_page_state.h"
#include "ui/settings/settings_guard.h"

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The file dialogs and the editor as scripted answers, with a record of what was asked.
struct ScriptedPickers
{
    // An empty optional stands for a dialog closed without a choice, here and in the two answers
    // below.
    std::optional<QString> image;
    std::optional<QString> video;
    std::optional<QString> edited;
    // Overrides edited, so a case can prepare an edited picture and still play a cancelled editor.
    bool editorCancels = false;
    QStringList edits;
    int imagePicks = 0;

    // The lambdas capture this and read the fields only when a picker is called. A case may
    // therefore set its answers after install(), but the object must stay at its address for as
    // long as the pickers are in use.
    void install()
    {
        AccountPageState::installPickers({
            .pickImage = [this] { return answer(image, &imagePicks); },
            .pickVideoOrGif = [this] { return answer(video, nullptr); },
            .editAvatar = [this](QString path) {
                // Recorded before the answer is chosen, so a cancelled edit counts as well.
                edits << path;
                return answer(editorCancels ? std::nullopt : edited, nullptr);
            },
        });
    }
    // The value is taken by copy and lives in the coroutine's own frame, so changing the field
    // later does not alter an answer already given. A null count means that calls of this picker
    // are not counted.
    static QCoro::Task<std::optional<QString>> answer(std::optional<QString> value, int *count)
    {
        if (count)
            ++*count;
        co_return value;
    }
};

// Returns the full path of the file. A name used twice in one directory overwrites the earlier
// picture.
QString writePicture(const QString &dir, const QString &name, QColor colour)
{
    QImage image(64, 64, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels; the fill gives them a defined content.
    image.fill(colour);
    const QString path = dir + u'/' + name;
    // Written as PNG whatever the name says: the repository copies the bytes as they are.
    image.save(path, "PNG");
    return path;
}

// Keeps the order of the items, so comparing the result checks the order of the menu as well as
// its entries.
QStringList keysOf(const QList<SheetItem> &items)
{
    QStringList keys;
    for (const SheetItem &item : items)
        keys << item.key;
    return keys;
}

} // namespace

// The account page of a local profile: each change goes to the repository and is seen by
// another profile; blank names, cancelled dialogs and a page closed mid-flow change nothing.
class TestSettingsAccountLocal : public QObject, LocalChatsFixture
{
    Q_OBJECT

    QTemporaryDir _files;
    ScriptedPickers _pickers;

    // Reads Alice through Boris's repository instead of her own, so a check on it shows that a
    // change went further than the page or her own me().
    UserProfile aliceAsBorisSees() { return QCoro::waitFor(asBoris->getUser(alice.id)).value(); }
    // Returns only when the flow has ended, so the answers it will ask for have to be queued
    // beforehand.
    void run(QCoro::Task<void> flow, AccountPageState &page)
    {
        QCoro::waitFor(settings_kit::guard(&page, std::move(flow)));
    }

private Q_SLOTS:
    void init()
    {
        start();
        QCoro::waitFor(state->selectLocalProfile(alice.id));
        // Assigning a fresh value drops the answers and records of the previous case, while the
        // member keeps the address that the installed lambdas hold.
        _pickers = ScriptedPickers();
        _pickers.install();
    }
    void cleanup() { stop(); }

    void displayName_data()
    {
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::addColumn<QString>("shown");
        QTest::newRow("blank") << std::optional<QString>(u"   "_s) << u"Alice"_s;
        QTest::newRow("empty") << std::optional<QString>(QString()) << u"Alice"_s;
        // An optional without a value is a dismissed prompt; the row above is a prompt confirmed
        // with empty text. Both leave "Alice".
        QTest::newRow("cancelled") << std::optional<QString>() << u"Alice"_s;
        QTest::newRow("trimmed by the repository") << std::optional<QString>(u" Bob "_s) << u"Bob"_s;
        QTest::newRow("markup is text") << std::optional<QString>(u"<b>A</b>"_s) << u"<b>A</b>"_s;
    }
    void displayName()
    {
        QFETCH(std::optional<QString>, answer);
        QFETCH(QString, shown);
        AccountPageState page(*state);
        host.promptAnswers.push_back(answer);
        run(page.editDisplayNameFlow(), page);
        QCOMPARE(host.prompts.size(), 1);
        QCOMPARE(host.prompts.first().title, ::tr(u"display_name"_s));
        QCOMPARE(host.prompts.first().initial, u"Alice"_s);
        QCOMPARE(host.prompts.first().maxLength, 64);
        // The name is checked twice: in the profile's own repository and in what another profile
        // reads.
        QCOMPARE(state->repo()->me().displayName, shown);
        QCOMPARE(aliceAsBorisSees().displayName, shown);
        QVERIFY(host.snacks.isEmpty());
    }

    // An emptied bio is stored as empty and the page shows the hint again.
    void bio()
    {
        AccountPageState page(*state);
        host.promptAnswers.push_back(u"Hello"_s);
        run(page.editBioFlow(), page);
        QCOMPARE(host.prompts.last().maxLength, 500);
        QTRY_COMPARE(page.me().value(u"bio"_s).toString(), u"Hello"_s);
        QCOMPARE(aliceAsBorisSees().bio, u"Hello"_s);
        // An empty string is a real answer here and clears the bio, whereas the display name
        // ignores it.
        host.promptAnswers.push_back(QString());
        run(page.editBioFlow(), page);
        QCOMPARE(host.prompts.last().initial, u"Hello"_s);
        QCOMPARE(page.me().value(u"bio"_s).toString(), QString());
        QCOMPARE(aliceAsBorisSees().bio, QString());
        host.promptAnswers.push_back(std::nullopt);
        run(page.editBioFlow(), page);
        QCOMPARE(aliceAsBorisSees().bio, QString());
    }

    // Set, kept on cancel, cleared; the picker offers clearing only while a status is set.
    void emojiStatus()
    {
        AccountPageState page(*state);
        QCOMPARE(page.emojiRowTitleKey(), u"set_emoji_status"_s);
        // Created before the flow starts, so that a signal emitted while the flow runs is counted
        // too.
        QSignalSpy changed(&page, &AccountPageState::changed);
        host.emojiStatusAnswers.push_back(u"🔥"_s);
        run(page.chooseEmojiStatusFlow(), page);
        QCOMPARE(aliceAsBorisSees().emojiStatus, u"🔥"_s);
        // The page hears the repository's change.
        QTRY_VERIFY(!changed.isEmpty());
        QVERIFY(page.hasEmojiStatus());
        QCOMPARE(page.emojiRowTitleKey(), u"change_emoji_status"_s);
        // No value means the picker was closed and the status stays; the empty string queued
        // further down means "clear it".
        host.emojiStatusAnswers.push_back(std::nullopt);
        run(page.chooseEmojiStatusFlow(), page);
        QCOMPARE(aliceAsBorisSees().emojiStatus, u"🔥"_s);
        host.emojiStatusAnswers.push_back(QString());
        run(page.chooseEmojiStatusFlow(), page);
        QCOMPARE(aliceAsBorisSees().emojiStatus, QString());
        QCOMPARE(page.emojiRowTitleKey(), u"set_emoji_status"_s);
        // One flag for each opening of the picker. The first is false because no status was set;
        // the third is still true because the cancelled second round left 🔥 in place.
        QCOMPARE(host.emojiStatusRequests, (QList<bool>{false, true, true}));
        QVERIFY(host.snacks.isEmpty());
    }

    // Locally there is no animated photo to choose; with a photo "view" and "remove" follow.
    void photoMenu()
    {
        AccountPageState page(*state);
        QCOMPARE(keysOf(page.photoMenuItems()), QStringList{u"pick"_s});
        ProfileChange change;
        change.avatarPath = writePicture(_files.path(), u"a.png"_s, Qt::red);
        // The photo is set through the repository, past the page, and the menu built next must
        // already include the items for an existing photo.
        QCoro::waitFor(state->repo()->updateProfile(change));
        const QList<SheetItem> items = page.photoMenuItems();
        QCOMPARE(keysOf(items), (QStringList{u"pick"_s, u"view"_s, u"remove"_s}));
        QVERIFY(items.last().danger);
    }

    // An empty "picked" is a file dialog closed without a file, "edited" tells whether the editor
    // is opened at all, and "suffix" matters only where an avatar is expected afterwards.
    void photoFlows_data()
    {
        QTest::addColumn<std::optional<QString>>("sheet");
        QTest::addColumn<QString>("picked");
        QTest::addColumn<bool>("editorCancels");
        QTest::addColumn<bool>("edited");
        QTest::addColumn<bool>("avatarAfter");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("sheet dismissed") << std::optional<QString>() << u"a.png"_s << false << false << false << QString();
        QTest::newRow("no file") << std::optional<QString>(u"pick"_s) << QString() << false << false << false << QString();
        QTest::newRow("a picture goes through the editor") << std::optional<QString>(u"pick"_s) << u"a.png"_s << false
                                                           << true << true << u".png"_s;
        // Here "edited" is true though no avatar follows: the editor was opened with the file and
        // then gave nothing back.
        QTest::newRow("editor cancelled") << std::optional<QString>(u"pick"_s) << u"a.png"_s << true << true << false
                                          << QString();
        // The file holds PNG bytes under the name "A.GiF", so only the name can make the flow skip
        // the editor.
        QTest::newRow("a GIF in any case skips the editor") << std::optional<QString>(u"pick"_s) << u"A.GiF"_s << false
                                                            << false << true << u".gif"_s;
    }
    void photoFlows()
    {
        QFETCH(std::optional<QString>, sheet);
        QFETCH(QString, picked);
        QFETCH(bool, editorCancels);
        QFETCH(bool, edited);
        QFETCH(bool, avatarAfter);
        QFETCH(QString, suffix);
        // Without a name the image answer stays empty, as init() left it.
        if (!picked.isEmpty())
            _pickers.image = writePicture(_files.path(), picked, Qt::blue);
        // The edited picture gets a directory of its own, deleted with its contents at the end of
        // the case. The avatar is checked before that.
        QTemporaryDir editorDir;
        _pickers.edited = writePicture(editorDir.path(), u"avatar.png"_s, Qt::green);
        _pickers.editorCancels = editorCancels;
        AccountPageState page(*state);
        host.sheetAnswers.push_back(sheet);
        run(page.photoFlow(), page);
        QCOMPARE(host.sheets.size(), 1);
        QCOMPARE(_pickers.edits.size(), edited ? 1 : 0);
        const std::optional<QString> avatar = aliceAsBorisSees().avatarPath;
        QCOMPARE(avatar.has_value(), avatarAfter);
        // The path is dereferenced only when one is expected; the comparison above has already
        // ended the case if it is absent. Lower-casing accepts the stored suffix in either case.
        if (avatarAfter)
            QVERIFY2(avatar->toLower().endsWith(suffix), qPrintable(*avatar));
        // No conversion notice in local mode.
        QVERIFY(host.snacks.isEmpty());
    }

    // Removing takes effect without a question: no confirmation is recorded and the other profile
    // sees no avatar.
    void removeAtOnce()
    {
        ProfileChange change;
        change.avatarPath = writePicture(_files.path(), u"a.png"_s, Qt::red);
        QCoro::waitFor(state->repo()->updateProfile(change));
        AccountPageState page(*state);
        host.sheetAnswers.push_back(u"remove"_s);
        run(page.photoFlow(), page);
        QVERIFY(host.confirms.isEmpty());
        QVERIFY(!aliceAsBorisSees().avatarPath.has_value());
    }

    // The page does not open the photos itself; choosing "view" emits the signal exactly once.
    void viewAsksTheView()
    {
        ProfileChange change;
        change.avatarPath = writePicture(_files.path(), u"a.png"_s, Qt::red);
        QCoro::waitFor(state->repo()->updateProfile(change));
        AccountPageState page(*state);
        QSignalSpy view(&page, &AccountPageState::viewPhotosRequested);
        host.sheetAnswers.push_back(u"view"_s);
        run(page.photoFlow(), page);
        QCOMPARE(view.size(), 1);
    }

    // The page goes while the picker is open: its answer changes nothing and shows nothing.
    void pageClosedDuringThePicker()
    {
        // Suspends inside the picker until the gate opens, which gives the test a moment to
        // destroy the page while the flow is waiting.
        struct HeldPicker : RecordingUiHost
        {
            Gate gate = makeGate();
            QCoro::Task<std::optional<QString>> pickEmojiStatus(bool) override
            {
                // The coroutine waits on its own copy of the handle, kept in its frame, and not on
                // the member.
                const Gate held = gate;
                co_await held->ready();
                co_return QStringLiteral("🌙");
            }
        } held;
        ui_services::install(state.get(), &held);
        auto page = std::make_unique<AccountPageState>(*state);
        // Started without waiting for its end; waiting here would block, because the gate is
        // opened only further down.
        page->chooseEmojiStatus();
        // The page has to go before the gate opens, otherwise the answer would reach a living page
        // and set the status.
        page.reset();
        held.gate->setValue();
        // Lets the suspended flow resume and finish before the checks look for traces of it.
        spinEventLoop();
        QCOMPARE(aliceAsBorisSees().emojiStatus, QString());
        QVERIFY(held.snacks.isEmpty());
        // The held host is a local object, so the fixture's host is put back before it goes out of
        // scope.
        host.installFor(*state);
    }

    // Without a current repository the page is empty and its flows ask nothing.
    void noRepository()
    {
        // The state of the fixture already has Alice selected, so a second one is started on which
        // no profile was chosen.
        AppStateFixture elsewhere;
        auto fresh = elsewhere.start();
        AccountPageState page(*fresh);
        QVERIFY(!page.hasRepo());
        QVERIFY(page.me().isEmpty());
        QVERIFY(page.photoMenuItems().isEmpty());
        run(page.editDisplayNameFlow(), page);
        run(page.photoFlow(), page);
        QVERIFY(host.prompts.isEmpty());
        QVERIFY(host.sheets.isEmpty());
    }
};

// The account page of an online account: the user name, the animated photo with its notices,
// and a refused upload.
class TestSettingsAccountOnline : public QObject
{
    Q_OBJECT

    // A server and a computer of their own for each case.
    std::unique_ptr<TestServer> _server;
    std::unique_ptr<SignedInComputer> _computer;
    std::unique_ptr<AppState> _state;
    RecordingUiHost _host;
    ScriptedPickers _pickers;
    QTemporaryDir _files;

private Q_SLOTS:
    void init()
    {
        _server = std::make_unique<TestServer>();
        _computer = std::make_unique<SignedInComputer>();
        const QList<TestAccount> devices{_server->createAccount(u"alice"_s)};
        _state = _computer->startWith(*_server, devices, 0);
        _host.installFor(*_state);
        _pickers = ScriptedPickers();
        _pickers.install();
        // The connection comes up after startWith() returns. The null check comes first because
        // the repository may not exist yet while this is polled.
        QTRY_VERIFY(_state->repo() && _state->repo()->connection() == ConnectionStatus::online);
    }
    // Takes things down in the reverse order of init(): the state goes before the computer and the
    // server it was started with.
    void cleanup()
    {
        RecordingUiHost::uninstall();
        _state.reset();
        _computer.reset();
        _server.reset();
    }

    void rowsAndMenu()
    {
        AccountPageState page(*_state);
        QVERIFY(page.isOnline());
        QCOMPARE(page.me().value(u"username"_s).toString(), u"alice"_s);
        // A new account has no photo, so "view" and "remove" are absent; "video" is the item that
        // the local menu lacks.
        QCOMPARE(keysOf(page.photoMenuItems()), (QStringList{u"pick"_s, u"video"_s}));
    }

    void animatedUpload_data()
    {
        QTest::addColumn<int>("refusal");
        QTest::addColumn<QStringList>("snacks");
        // Qt Test calls the data function before init(), so these texts use the language in force
        // at that point, which must match the one used while the case runs.
        QTest::newRow("converted") << 0 << QStringList{::tr(u"converting_video"_s), ::tr(u"avatar_updated"_s)};
        QTest::newRow("too large") << 413
                                   << QStringList{::tr(u"converting_video"_s), ::tr(u"error_file_too_large"_s)};
    }
    void animatedUpload()
    {
        QFETCH(int, refusal);
        QFETCH(QStringList, snacks);
        // A refusal of 0 leaves the server answering normally; 413 is the HTTP status for a body
        // that is too large.
        if (refusal)
            _server->failRequests("PUT", u"/api/v1/me/avatar"_s, ServerFault::Status, 1, refusal);
        _pickers.video = writePicture(_files.path(), u"clip.gif"_s, Qt::yellow);
        AccountPageState page(*_state);
        _host.sheetAnswers.push_back(u"video"_s);
        page.photo();
        // photo() returns before the upload is done, so the test waits for the second notice,
        // which tells the outcome. The first, about the conversion, appears in both rows.
        QTRY_COMPARE(_host.snacks.size(), 2);
        QCOMPARE(_host.snacks, snacks);
        QVERIFY(_pickers.edits.isEmpty());
    }

    // The page shows the name as the server answered it.
    void nameFromTheServer()
    {
        AccountPageState page(*_state);
        _host.promptAnswers.push_back(u"Alice A."_s);
        QCoro::waitFor(settings_kit::guard(&page, page.editDisplayNameFlow()));
        // Polled, because the page may take over the new name only after the flow has ended.
        QTRY_COMPARE(page.me().value(u"displayName"_s).toString(), u"Alice A."_s);
        QVERIFY(_host.snacks.isEmpty());
    }
};

// Both classes are declared in a .cpp file, so the moc output with their meta-objects is included
// below, after the definitions it needs.
VARNEL_TEST(TestSettingsAccountLocal)
VARNEL_TEST(TestSettingsAccountOnline)
#include "test_settings_account.moc"
