// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_registry.h"

#include "chat_view_window.h"
#include "local_chats_fixture.h"
#include "photo_album_repository.h"
#include "scripted_file_picker.h"

#include "i18n.h"
#include "ui/chat/avatar_gallery_state.h"
#include "ui/chat/avatar_save_name.h"
#include "ui/engine_setup.h"

#include <QFile>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Checks the gallery of a user's avatar photos on three levels: the file name offered for saving,
// the state object that lists, pages, fetches, deletes and saves, and the QML view in a real
// window. The state and view tests restart a LocalChatsFixture around each data row and feed the
// gallery a PhotoAlbumRepository, whose switches script failures and whose counters record what
// was asked of it. Answers for the confirmation and the file picker are queued before the action
// that needs them. Coroutines the test starts are driven with QCoro::waitFor, and work the gallery
// starts by itself is awaited with the QTRY macros.
QString writePng(const QString &path)
{
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    image.save(path, "PNG");
    return path;
}

} // namespace

// Needs no fixture, since suggestedSaveName works from its three arguments alone: the user name
// cleaned of unusable characters, the position counted from one, and an extension read from the
// first bytes of the photo.
class TestAvatarSaveName : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void names_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<int>("index");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        // The length counts the 8 bytes of the PNG signature and four bytes of filler.
        const QByteArray png("\x89PNG\r\n\x1a\n....", 12);
        // The index is zero-based and the name counts from one, so 2 gives "photo_3". The word
        // "photo" stands in for a missing user name.
        QTest::newRow("no user name, third photo") << QString() << 2 << png << u"photo_3.png"_s;
        QTest::newRow("gif") << u"ann"_s << 0 << QByteArray("GIF89a...") << u"ann_1.gif"_s;
        // Shorter than the signature: the check must not read past the end, and what can't be
        // recognised is called png.
        QTest::newRow("only GI") << u"ann"_s << 0 << QByteArray("GI") << u"ann_1.png"_s;
        // Three matching letters are still too few to count as a gif.
        QTest::newRow("GIF of 3 bytes") << u"ann"_s << 0 << QByteArray("GIF") << u"ann_1.png"_s;
        QTest::newRow("jpeg") << u"ann"_s << 4 << QByteArray("\xFF\xD8\xFF\xE0....") << u"ann_5.jpg"_s;
        // The explicit length matters: the literal holds zero bytes, and without it QByteArray
        // would stop at the first one, after "RIFF\x10".
        QTest::newRow("webp") << u"ann"_s << 0 << QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16) << u"ann_1.webp"_s;
        // RIFF is a container shared with other formats, so the first four bytes don't decide. The
        // tag at offset 8 does, and here it is WAVE.
        QTest::newRow("RIFF but not webp") << u"ann"_s << 0 << QByteArray("RIFF\x10\0\0\0WAVE", 12) << u"ann_1.png"_s;
        QTest::newRow("unknown bytes") << u"ann"_s << 0 << QByteArray("hello") << u"ann_1.png"_s;
        QTest::newRow("empty file") << u"ann"_s << 0 << QByteArray() << u"ann_1.png"_s;
        // Both slashes go and the dots stay, so the result holds no separator and can't lead out
        // of the chosen folder.
        QTest::newRow("path in the name") << u"../../evil"_s << 0 << png << u"....evil_1.png"_s;
        QTest::newRow("windows path") << u"C:\\Windows\\x"_s << 0 << png << u"CWindowsx_1.png"_s;
        // The nine characters that Windows forbids in file names, each between two letters, so
        // that one left in place or a letter lost with it would show.
        QTest::newRow("reserved characters") << u"a<b>c:d\"e/f\\g|h?i*j"_s << 0 << png << u"abcdefghij_1.png"_s;
        // Nothing is left after the cleaning, which counts as having no user name: "photo", and
        // index 1 gives 2.
        QTest::newRow("only reserved") << u"<>|"_s << 1 << png << u"photo_2.png"_s;
        // Dots survive next to letters, as in the path row above, but a name of dots alone is
        // replaced.
        QTest::newRow("only dots") << u".."_s << 0 << png << u"photo_1.png"_s;
        QTest::newRow("control characters") << u"an\nn\t"_s << 0 << png << u"ann_1.png"_s;
        // Letters outside ASCII are kept; the cleaning drops certain characters and does not limit
        // the name to a plain alphabet.
        QTest::newRow("cyrillic") << u"борис"_s << 0 << png << u"борис_1.png"_s;
    }
    void names()
    {
        QFETCH(QString, username);
        QFETCH(int, index);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QCOMPARE(suggestedSaveName(username, index, bytes), name);
    }
};

// Drives AvatarGalleryState without a view. The test plays the view's part: it calls filePath, go
// and setIndex itself and watches the signals with spies.
class TestAvatarGalleryState : public QObject
{
    Q_OBJECT

    LocalChatsFixture f;
    // A member, so the folder lasts for the whole class and files written by one row are still
    // there in the next.
    QTemporaryDir _dir;

    // A repository that acts as the given viewer on top of the fixture's local store. Who the
    // viewer is decides mine(): alice looking at boris gets false, alice looking at herself gets
    // true. f.state is dereferenced here, so init must have run.
    std::unique_ptr<PhotoAlbumRepository> album(const UserProfile &viewer)
    {
        return std::make_unique<PhotoAlbumRepository>(*f.state->local(), viewer.id);
    }

    // Blocks in an event loop until the load has ended, so callers can check the list right after
    // it.
    static void loadInto(AvatarGalleryState &state, const UserProfile &profile)
    {
        QCoro::waitFor(state.load(profile));
    }

private Q_SLOTS:
    // Qt Test runs this before each data row, not once per function, so rows share no profiles or
    // recorded answers through the fixture.
    void init() { f.start(); }
    void cleanup() { f.stop(); }

    // What the gallery lists: the photos, else the profile's avatar file as "current", else none.
    void loadsWithTheCurrentFallback_data()
    {
        QTest::addColumn<int>("photos");
        QTest::addColumn<bool>("listFails");
        QTest::addColumn<bool>("avatarFile");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("firstId");
        QTest::newRow("three photos") << 3 << false << true << 3 << u"photo-0"_s;
        QTest::newRow("none, avatar file") << 0 << false << true << 1 << u"current"_s;
        // The repository holds two photos but the listing fails; that is treated like an empty
        // list and falls back to the avatar file.
        QTest::newRow("list fails, avatar file") << 2 << true << true << 1 << u"current"_s;
        QTest::newRow("list fails, no file") << 2 << true << false << 0 << QString();
        QTest::newRow("nothing") << 0 << false << false << 0 << QString();
    }
    void loadsWithTheCurrentFallback()
    {
        QFETCH(int, photos);
        QFETCH(bool, listFails);
        QFETCH(bool, avatarFile);
        QFETCH(int, count);
        QFETCH(QString, firstId);
        auto repo = album(f.alice);
        // Dated by the fixture's clock, the same one the state is given, so the result doesn't
        // depend on the day the test runs.
        repo->addPhotos(_dir.path(), photos, f.fixture.clock.now().addDays(-10));
        repo->listFails = listFails;
        // A copy, so that the avatar path is set for this load and the fixture's own profile stays
        // as it was.
        UserProfile boris = f.boris;
        if (avatarFile)
            boris.avatarPath = writePng(_dir.filePath(u"boris.png"_s));

        AvatarGalleryState state(repo.get(), f.fixture.clock);
        // The state counts as loading from its construction, before load is called, so a view can
        // tell "not yet" from "no photos".
        QVERIFY(state.loading());
        QSignalSpy listed(&state, &AvatarGalleryState::listChanged);
        loadInto(state, boris);
        // The whole load announces the list once, also when the listing failed or found nothing.
        QCOMPARE(listed.size(), 1);
        QVERIFY(!state.loading());
        QCOMPARE(state.count(), count);
        QCOMPARE(state.index(), 0);
        // value(0) gives a default entry with an empty id for an empty list, which is what the
        // rows without photos expect; first() would not be allowed there.
        QCOMPARE(state.avatars().value(0).id, firstId);
        QVERIFY(!state.mine());
        if (count == 0) {
            QCOMPARE(state.caption(), QString());
            QCOMPARE(state.detail(), QString());
            return;
        }
        // The caption counts from one: index 0 of three photos reads as i = 1, n = 3. In the
        // detail checked below, "Boris • " takes 8 characters, so a size over 12 requires at least
        // five more after it.
        QCOMPARE(state.caption(), ::tr(u"photo_n_of"_s, {{u"i"_s, 1}, {u"n"_s, count}}));
        // The stand-in has no date to show.
        if (firstId == u"current")
            QCOMPARE(state.detail(), u"Boris"_s);
        else
            QVERIFY2(state.detail().startsWith(u"Boris • "_s) && state.detail().size() > 12, qPrintable(state.detail()));
    }

    // A local profile's avatar: one photo, listed by the local repository itself.
    void aLocalProfileShowsItsAvatar()
    {
        // Goes through the repository, so the profile that me() returns below already carries the
        // new avatar.
        QCoro::waitFor(f.asAlice->updateProfile(ProfileChange{.avatarPath = writePng(_dir.filePath(u"me.png"_s))}));
        AvatarGalleryState state(f.asAlice.get(), f.fixture.clock);
        loadInto(state, f.asAlice->me());
        QCOMPARE(state.count(), 1);
        QVERIFY(state.mine());
        QCOMPARE(state.avatars().first().id, u"local"_s);
        QVERIFY(state.detail().startsWith(u"Alice • "_s));
        // The first look may find no path yet and starts the fetch; the macro looks again until
        // the file has arrived.
        QTRY_VERIFY(!state.filePath(0).isEmpty());
        QVERIFY(QFile::exists(state.filePath(0)));
    }

    // One request per photo however often it is looked at; a failed one is asked again.
    void filesAreFetchedOnceAndRetriedAfterAFailure()
    {
        auto repo = album(f.alice);
        repo->addPhotos(_dir.path(), 2, f.fixture.clock.now());
        // Has to be set before the first look at photo-1, since looking is what sends the request.
        repo->failingFiles = {u"photo-1"_s};
        AvatarGalleryState state(repo.get(), f.fixture.clock);
        loadInto(state, f.boris);
        // Made after the load, so that it counts arriving files and nothing from the listing.
        QSignalSpy changed(&state, &AvatarGalleryState::filesChanged);

        // filePath both reads and asks: the first call starts the fetch and returns an empty path.
        // The macro may call it many times while the fetch is under way, and the count of 1 below
        // shows that these calls were not turned into further requests.
        QTRY_COMPARE(state.filePath(0), repo->files.value(u"photo-0"_s));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(state.filePath(0), repo->files.value(u"photo-0"_s));
        QCOMPARE(repo->fetches.value(u"photo-0"_s), 1);
        QCOMPARE(changed.size(), 1);

        // The failure is forgotten, not kept: each later look asks again until one succeeds.
        QCOMPARE(state.filePath(1), QString());
        // Polls the repository's counter and not filePath, because each look at a failed photo
        // would itself send another request and spoil the count.
        QTRY_COMPARE(repo->fetches.value(u"photo-1"_s), 1);
        // This look is the second request: the path is still empty and the counter goes from 1 to
        // 2.
        QCOMPARE(state.filePath(1), QString());
        QTRY_COMPARE(repo->fetches.value(u"photo-1"_s), 2);
        repo->failingFiles.clear();
        QTRY_COMPARE(state.filePath(1), repo->files.value(u"photo-1"_s));
        // Two failures and one success. The look after it finds the stored path, so the count
        // stays at 3.
        QCOMPARE(repo->fetches.value(u"photo-1"_s), 3);
        QCOMPARE(state.filePath(1), repo->files.value(u"photo-1"_s));
        QCOMPARE(repo->fetches.value(u"photo-1"_s), 3);
        QCOMPARE(state.filePath(2), QString()); // out of range asks nothing
        QCOMPARE(state.filePath(-1), QString());
    }

    // go pages only to photos that exist; the view reports where it settled.
    void goStaysInBounds()
    {
        auto repo = album(f.alice);
        repo->addPhotos(_dir.path(), 3, f.fixture.clock.now());
        AvatarGalleryState state(repo.get(), f.fixture.clock);
        QSignalSpy go(&state, &AvatarGalleryState::goRequested);
        // With an empty list no index exists, not even 0, so this must not add to the spy's count.
        state.go(0); // nothing loaded yet
        loadInto(state, f.boris);
        for (int i : {-1, 3, 10, 2, 0, 1})
            state.go(i);
        // Of the six calls after loading, -1, 3 and 10 lie outside 0..2 and are dropped; 2, 0 and
        // 1 come through in that order.
        QCOMPARE(go.size(), 3);
        QCOMPARE(go.at(0).at(0).toInt(), 2);
        QCOMPARE(go.at(1).at(0).toInt(), 0);
        QCOMPARE(go.at(2).at(0).toInt(), 1);
        // go only emits a request. The position is set through setIndex, which is how the view
        // tells where it came to rest, and the caption follows from that.
        state.setIndex(2);
        QCOMPARE(state.caption(), ::tr(u"photo_n_of"_s, {{u"i"_s, 3}, {u"n"_s, 3}}));
        // Past the end of three photos: the index stays on 2, so the caption can't name a photo
        // that isn't there.
        state.setIndex(5);
        QCOMPARE(state.index(), 2);
    }

    // Deleting one's own photo asks first; the last photo closes the gallery, another one leaves
    // the index on a photo that is still there.
    void deletesOwnPhotosAfterConfirming_data()
    {
        QTest::addColumn<int>("photos");
        QTest::addColumn<int>("at");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("indexAfter");
        QTest::addColumn<bool>("closes");
        QTest::newRow("declined") << 3 << 1 << false << 3 << 1 << false;
        // Two photos remain with indexes 0 and 1, so index 2 has to move back to 1.
        QTest::newRow("last of three") << 3 << 2 << true << 2 << 1 << false;
        // The index stays 0 and now points to what was the second photo.
        QTest::newRow("first of three") << 3 << 0 << true << 2 << 0 << false;
        // The gallery closes, so the count and index columns of this row are not compared.
        QTest::newRow("the only one") << 1 << 0 << true << 0 << 0 << true;
    }
    void deletesOwnPhotosAfterConfirming()
    {
        QFETCH(int, photos);
        QFETCH(int, at);
        QFETCH(bool, confirmed);
        QFETCH(int, left);
        QFETCH(int, indexAfter);
        QFETCH(bool, closes);
        auto repo = album(f.alice);
        repo->addPhotos(_dir.path(), photos, f.fixture.clock.now());
        AvatarGalleryState state(repo.get(), f.fixture.clock);
        // The viewer's own profile, which makes mine() true; the deletion is meant for that case.
        loadInto(state, f.asAlice->me());
        QVERIFY(state.mine());
        state.setIndex(at);
        // Taken before the deletion, since afterwards the same index names another photo or none.
        const QString id = state.avatars().value(at).id;
        QSignalSpy closed(&state, &AvatarGalleryState::closeRequested);
        // removeCurrent asks while waitFor is blocking, so the answer must be waiting before the
        // call.
        f.host.confirmAnswers = {confirmed};
        QCoro::waitFor(state.removeCurrent());

        QCOMPARE(f.host.confirms.size(), 1);
        const ConfirmRequest &asked = f.host.confirms.first();
        QCOMPARE(asked.title, ::tr(u"remove_photo"_s));
        QCOMPARE(asked.message, ::tr(u"remove_photo_confirm"_s));
        QCOMPARE(asked.confirmLabel, ::tr(u"delete"_s));
        QVERIFY(asked.danger);
        // Declining must not reach the repository at all; accepting deletes exactly the photo that
        // was shown.
        QCOMPARE(repo->deleted, confirmed ? QStringList{id} : QStringList{});
        QCOMPARE(closed.size(), closes ? 1 : 0);
        if (!closes) {
            QCOMPARE(state.count(), left);
            QCOMPARE(state.index(), indexAfter);
        }
    }

    // With the local repository: the avatar goes from the profile itself.
    void deletingTheLocalAvatarClearsTheProfile()
    {
        QCoro::waitFor(f.asAlice->updateProfile(ProfileChange{.avatarPath = writePng(_dir.filePath(u"me.png"_s))}));
        // Makes sure there is an avatar to delete; otherwise the last check would hold without any
        // deletion.
        QVERIFY(f.asAlice->me().avatarPath);
        AvatarGalleryState state(f.asAlice.get(), f.fixture.clock);
        loadInto(state, f.asAlice->me());
        QSignalSpy closed(&state, &AvatarGalleryState::closeRequested);
        f.host.confirmAnswers = {true};
        QCoro::waitFor(state.removeCurrent());
        QCOMPARE(closed.size(), 1);
        QVERIFY(!f.asAlice->me().avatarPath);
    }

    // A failed deletion is shown and keeps the list.
    void aFailedDeletionKeepsTheList()
    {
        // Declared before the state, which keeps a plain pointer to it, so that it is destroyed
        // after the state.
        PhotoAlbumRepository repo(*f.state->local(), f.alice.id);
        repo.deleteFails = true;
        repo.addPhotos(_dir.path(), 2, f.fixture.clock.now());
        AvatarGalleryState state(&repo, f.fixture.clock);
        loadInto(state, f.asAlice->me());
        // The user agrees, so what stops the deletion is the repository and not the confirmation.
        f.host.confirmAnswers = {true};
        QCoro::waitFor(state.removeCurrent());
        QCOMPARE(state.count(), 2);
        // The failure reaches the user as one translated message, and removeCurrent itself ends
        // normally.
        QCOMPARE(f.host.snacks, QStringList{::tr(u"error_network"_s)});
    }

    // The photo is offered under the user's name and its position, then "saved_to".
    void savesThePhotoShown()
    {
        ScopedFilePicker picker;
        auto repo = album(f.alice);
        repo->addPhotos(_dir.path(), 2, f.fixture.clock.now());
        AvatarGalleryState state(repo.get(), f.fixture.clock);
        loadInto(state, f.boris);
        state.setIndex(1);
        const QString target = _dir.filePath(u"saved.png"_s);
        // Scripts the picker's answer before saveCurrent opens it; the picker also records what it
        // was asked.
        picker.choose({target});
        QCoro::waitFor(state.saveCurrent());
        QCOMPARE(picker->asked.size(), 1);
        // Index 1 gives "_2", and the name in front is the user name "boris", not the "Boris"
        // shown in the detail line.
        QCOMPARE(picker->asked.first().fileName, std::optional<QString>(u"boris_2.png"_s));
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QFile source(repo->files.value(u"photo-1"_s));
        QVERIFY(source.open(QIODevice::ReadOnly));
        // The saved file must equal the fetched one byte for byte: the photo is copied and not
        // encoded again.
        QCOMPARE(saved.readAll(), source.readAll());
        QCOMPARE(f.host.snacks, QStringList{::tr(u"saved_to"_s, {{u"path"_s, target}})});

        // Nothing to save in an empty gallery.
        AvatarGalleryState empty(repo.get(), f.fixture.clock);
        loadInto(empty, f.vika);
        repo->photos.clear();
        QCoro::waitFor(empty.saveCurrent());
        QCOMPARE(picker->asked.size(), 1);
    }
};

// Opens the real AvatarGallery component in a window and checks what is visible, its sizes, its
// keys and its closing.
class TestAvatarGalleryView : public QObject
{
    Q_OBJECT

    LocalChatsFixture f;
    QTemporaryDir _dir;

    // Owns what a test needs to keep the window alive. Members are destroyed from the last to the
    // first, so the window goes before the engine that its objects depend on. gallery is a plain
    // pointer that owns nothing and dangles once the gallery has closed.
    struct Shown
    {
        std::unique_ptr<QQmlEngine> engine;
        std::unique_ptr<QQuickWindow> window;
        std::unique_ptr<QObject> root;
        QObject *gallery = nullptr;
        QQuickItem *item(const QString &name) const { return findInVisualTree(window->contentItem(), name); }
        // Uses the item without checking it, so a test waits for galleryCaption to exist before
        // calling this.
        QString caption() const { return item(u"galleryCaption"_s)->property("text").toString(); }
    };

    // Builds a window of the given width with an open gallery for userId. If the QML can't be
    // created, the result has neither window nor gallery and the errors are in the log, which is
    // why callers verify both first.
    Shown show(MessengerRepository *repo, const QString &userId, int width)
    {
        Shown shown;
        shown.engine = std::make_unique<QQmlEngine>();
        setUpEngine(*shown.engine);
        QQmlComponent component(shown.engine.get());
        // The gallery is created in Component.onCompleted, when repo and userId are already set,
        // and kept in a property so that the C++ side can reach it. The address after the text is
        // just the name under which errors are reported.
        component.setData(R"(
            import QtQuick
            import QtQuick.Controls
            import Varnel.Ui
            ApplicationWindow {
                required property var repo
                required property string userId
                property var gallery: null
                visible: true
                Component.onCompleted: {
                    gallery = galleryComponent.createObject(contentItem, {repository: repo, userId: userId})
                    gallery.open()
                }
                Component { id: galleryComponent; AvatarGallery {} }
            })",
                          QUrl(u"qrc:/test/GalleryTest.qml"_s));
        // Required properties must be given at creation, or it fails. onCompleted has run when
        // this returns, so the gallery property can be read straight away. The height of 600 is
        // the shorter side that the page size is checked against.
        shown.root.reset(component.createWithInitialProperties(
            {{u"repo"_s, QVariant::fromValue<QObject *>(repo)}, {u"userId"_s, userId}, {u"width"_s, width},
             {u"height"_s, 600}}));
        if (!shown.root) {
            qWarning().noquote() << component.errorString();
            return shown;
        }
        // Hands the object over from root to window; release() keeps the two pointers from both
        // deleting it.
        shown.window.reset(qobject_cast<QQuickWindow *>(shown.root.release()));
        shown.gallery = shown.window->property("gallery").value<QObject *>();
        return shown;
    }

private Q_SLOTS:
    void init() { f.start(); }
    void cleanup() { f.stop(); }

    // Arrows only in wide windows and only where they can move; keys at every width.
    void pagesByKeysArrowsAndStrip_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("arrows");
        // The limit for arrows lies somewhere above 700 and not above 800.
        QTest::newRow("700") << 700 << false;
        QTest::newRow("800") << 800 << true;
    }
    void pagesByKeysArrowsAndStrip()
    {
        QFETCH(int, width);
        QFETCH(bool, arrows);
        PhotoAlbumRepository repo(*f.state->local(), f.alice.id);
        repo.addPhotos(_dir.path(), 3, f.fixture.clock.now());
        Shown shown = show(&repo, f.boris.id, width);
        QVERIFY(shown.window && shown.gallery);
        // Turns null when the gallery is destroyed, so the end of the test can tell a destroyed
        // gallery from a hidden one.
        QPointer<QObject> gallery(shown.gallery);
        // Key presses go to the active window's focus item, so being exposed is not enough here.
        shown.window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(shown.window.get()));
        QTRY_VERIFY(shown.item(u"galleryCaption"_s) && shown.item(u"galleryCaption"_s)->isVisible());
        QTRY_COMPARE(shown.caption(), ::tr(u"photo_n_of"_s, {{u"i"_s, 1}, {u"n"_s, 3}}));

        QQuickItem *strip = shown.item(u"galleryStrip"_s);
        QVERIFY(strip->isVisible());
        // The thumbnails appear after the list has loaded; once the last one exists, the widths
        // can be compared.
        QTRY_VERIFY(shown.item(u"galleryThumb2"_s));
        QCOMPARE(shown.item(u"galleryThumb0"_s)->width(), 64.0);
        QCOMPARE(shown.item(u"galleryThumb1"_s)->width(), 48.0);
        // The current thumbnail is 64 wide and the others 48, with two gaps of 6: 64 + 48 + 48 +
        // 12 = 172.
        QCOMPARE(strip->width(), 64.0 + 48 + 48 + 2 * 6);
        // On the first photo there is nothing before it, so this arrow is hidden even in the wide
        // window.
        QCOMPARE(shown.item(u"galleryPrevious"_s)->isVisible(), false);
        QCOMPARE(shown.item(u"galleryNext"_s)->isVisible(), arrows);
        // Not one's own photos: no delete.
        QVERIFY(!shown.item(u"galleryDelete"_s)->isVisible());
        // The square: 0.72 of the shorter side.
        QCOMPARE(shown.item(u"galleryPages"_s)->width(), 600 * 0.72);

        QTest::keyClick(shown.window.get(), Qt::Key_Right);
        QTRY_COMPARE(shown.caption(), ::tr(u"photo_n_of"_s, {{u"i"_s, 2}, {u"n"_s, 3}}));
        // The larger size moves along with the current photo, some time after the key press, hence
        // the waiting check.
        QTRY_COMPARE(shown.item(u"galleryThumb1"_s)->width(), 64.0);
        QCOMPARE(shown.item(u"galleryPrevious"_s)->isVisible(), arrows);
        QCOMPARE(shown.item(u"galleryNext"_s)->isVisible(), arrows);
        QTest::keyClick(shown.window.get(), Qt::Key_Right);
        QTRY_COMPARE(shown.caption(), ::tr(u"photo_n_of"_s, {{u"i"_s, 3}, {u"n"_s, 3}}));
        QCOMPARE(shown.item(u"galleryNext"_s)->isVisible(), false);
        // Past the last photo nothing moves.
        QTest::keyClick(shown.window.get(), Qt::Key_Right);
        // One step back from photo 3 must give 2. Had the extra press to the right wrapped round
        // or been remembered, this would end on another photo.
        QTest::keyClick(shown.window.get(), Qt::Key_Left);
        QTRY_COMPARE(shown.caption(), ::tr(u"photo_n_of"_s, {{u"i"_s, 2}, {u"n"_s, 3}}));

        QTest::keyClick(shown.window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!gallery);
    }

    // The only photo of one's own, deleted with the confirmation accepted: the gallery closes.
    void deletingTheOnlyPhotoCloses()
    {
        PhotoAlbumRepository repo(*f.state->local(), f.alice.id);
        repo.addPhotos(_dir.path(), 1, f.fixture.clock.now());
        Shown shown = show(&repo, f.alice.id, 700);
        QVERIFY(shown.window && shown.gallery);
        // No keys are sent in this test, so an exposed window will do and it need not be active.
        QVERIFY(QTest::qWaitForWindowExposed(shown.window.get()));
        QTRY_VERIFY(shown.item(u"galleryDelete"_s) && shown.item(u"galleryDelete"_s)->isVisible());
        // One photo: neither strip nor arrows.
        QVERIFY(!shown.item(u"galleryStrip"_s)->isVisible());
        QVERIFY(!shown.item(u"galleryNext"_s)->isVisible());
        f.host.confirmAnswers = {true};
        QPointer<QObject> gallery(shown.gallery);
        // Emits the button's signal directly, so the test doesn't depend on where the button lies.
        QMetaObject::invokeMethod(shown.item(u"galleryDelete"_s), "clicked");
        QTRY_VERIFY(!gallery);
        QCOMPARE(repo.deleted, QStringList{u"photo-0"_s});
    }

    void withoutPhotosSaysSo()
    {
        PhotoAlbumRepository repo(*f.state->local(), f.alice.id);
        Shown shown = show(&repo, f.vika.id, 700);
        QVERIFY(shown.window && shown.gallery);
        QTRY_VERIFY(shown.item(u"galleryEmpty"_s) && shown.item(u"galleryEmpty"_s)->isVisible());
        QVERIFY(!shown.item(u"galleryCaption"_s)->isVisible());
        QVERIFY(!shown.item(u"galleryStrip"_s)->isVisible());
    }
};

VARNEL_TEST(TestAvatarSaveName)
VARNEL_TEST(TestAvatarGalleryState)
VARNEL_TEST(TestAvatarGalleryView)
#include "test_avatar_gallery.moc"
