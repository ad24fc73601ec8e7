// SPDX-License-Identifier: GPL-3.0-or-later
#include "landscape_picture.h"
#include "app_state_fixture.h"
#include "online/online_repository_fixture.h"
#include "recording_ui_host.h"
#include "server/server_state.h"
#include "test_files.h"
#include "test_registry.h"

#include "data/chat_store.h"
#include "i18n.h"
#include "ui/chat/message_values.h"
#include "ui/engine_setup.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The rows of the gallery: every kind of bubble, in light and in dark.
constexpr const char *galleryQml = R"(
import QtQuick
import Varnel.Ui
Rectangle {
    id: gallery
    property var rows: []
    property alias files: chatFiles
    property alias previews: chatPreviews
    width: 600
    height: column.height + 16
    color: Theme.chat.wallpaper[1]
    AttachmentFiles { id: chatFiles }
    LinkPreviews { id: chatPreviews }
    Column {
        id: column
        y: 8
        width: parent.width
        Repeater {
            model: gallery.rows
            delegate: MessageBubble {
                required property var modelData
                objectName: "galleryRow"
                width: column.width
                message: modelData.message
                isMine: modelData.isMine === true
                showName: modelData.showName === true
                sender: modelData.sender
                replyTo: modelData.replyTo
                replyName: modelData.replyName || ""
                forwardedName: modelData.forwardedName || ""
                meId: "me"
                firstInRun: modelData.firstInRun !== false
                lastInRun: modelData.lastInRun !== false
                isGroup: modelData.isGroup === true
                highlighted: modelData.highlighted === true
                selecting: modelData.selecting === true
                selected: modelData.selected === true
                canSwipeReply: true
                canTapReply: modelData.message.replyToId !== undefined
                files: chatFiles
                previews: chatPreviews
                maxBubbleWidth: BubbleFrame.maxWidth(gallery.width)
            }
        }
    }
}
)";

// Wider than the 480 that a bubble may take, so the picture has to be scaled down to pass the
// width check.
QByteArray pictureBytes()
{
    return landscapePng(900, 600);
}

// A fixed day, so the times in the bubbles are the same on each run.
QDateTime at(int hour, int minute)
{
    return QDateTime(QDate(2026, 3, 5), QTime(hour, minute));
}

// A message that is already read, in a chat and at a position that the gallery doesn't care about.
// Callers change the status and other fields on the result; no text at all is for attachments and
// for messages that could not be decrypted.
Message message(const QString &id, const QString &sender, const std::optional<QString> &text, QDateTime when)
{
    return Message{.id = id, .chatId = u"c1"_s, .seq = 1, .senderId = sender, .text = text, .createdAt = when,
                   .status = MessageStatus::read};
}

} // namespace

// Renders every kind of bubble in light and dark to PNG files for a person to look at: into the
// folder named by VARNEL_BUBBLE_GALLERY (build/bubble-gallery under xvfb-run), else only checks
// that each row lies within its width and the engine stays quiet.
class TestBubbleGallery : public QObject, private TwoDevices
{
    Q_OBJECT

    AppStateFixture _fixture;
    std::unique_ptr<AppState> _state;
    // Holds the attachment files that the rows refer to by path, so it has to last as long as the
    // bubbles that load them.
    QTemporaryDir _files;
    QString _group;

    // Builds the model for galleryQml. The field names must match those read from modelData there.
    // A field left out takes its default: firstInRun and lastInRun are tested with "!== false" and
    // so count as true, while flags such as isMine are tested with "=== true" and count as false.
    QVariantList rows()
    {
        const QString picture = _files.filePath(u"valley.png"_s);
        writeTestFile(picture, pictureBytes());
        const QString deck = _files.filePath(u"deck.pdf"_s);
        // The size shown for a file comes from the attachment's own field further down, not from
        // these few bytes.
        writeTestFile(deck, "%PDF-1.4 gallery");
        const UserProfile ann{.id = u"u-ann"_s, .username = u"ann"_s, .displayName = u"Ann Lee"_s};
        const UserProfile bo{.id = u"u-bo"_s, .username = u"bo"_s, .displayName = u"Bo Ström"_s, .emojiStatus = u"🎧"_s};

        QVariantList out;
        // Takes the fields by value, so adding the message to them leaves a map shared by several
        // rows, such as group, unchanged.
        auto row = [&](const Message &m, QVariantMap fields = {}) {
            fields[u"message"_s] = message_values::fromMessage(m);
            out.append(fields);
        };
        // A run of three incoming, then three own with their statuses.
        row(message(u"i1"_s, ann.id, u"Hi! Are we still on for tomorrow?"_s, at(9, 1)), {{u"lastInRun"_s, false}});
        // The middle of a run is neither first nor last. The row before it leaves out just the
        // end, and the row after it just the beginning.
        row(message(u"i2"_s, ann.id, u"ok"_s, at(9, 2)), {{u"firstInRun"_s, false}, {u"lastInRun"_s, false}});
        row(message(u"i3"_s, ann.id, u"I can bring the maps @bo_strom"_s, at(9, 2)), {{u"firstInRun"_s, false}});
        Message pending = message(u"o1"_s, u"me"_s, u"Sure, 10 o'clock at the station"_s, at(9, 5));
        // The status set here is delivered. Together with read from message(), and sent, pending
        // and failed below, the own bubbles show five states.
        pending.status = MessageStatus::delivered;
        row(pending, {{u"isMine"_s, true}, {u"lastInRun"_s, false}});
        Message edited = message(u"o2"_s, u"me"_s, u"Bring water too"_s, at(9, 6));
        // One bubble carries both the edited and the pinned mark, which puts the most next to its
        // time.
        edited.editedAt = at(9, 7);
        edited.pinned = true;
        edited.status = MessageStatus::sent;
        row(edited, {{u"isMine"_s, true}, {u"firstInRun"_s, false}, {u"lastInRun"_s, false}});
        Message sending = message(u"o3"_s, u"me"_s, u"!"_s, at(9, 7));
        sending.status = MessageStatus::pending;
        row(sending, {{u"isMine"_s, true}, {u"firstInRun"_s, false}});
        Message failed = message(u"o4"_s, u"me"_s, u"This one did not go out"_s, at(9, 8));
        failed.status = MessageStatus::failed;
        row(failed, {{u"isMine"_s, true}});
        // A group: names, the avatar on the last of a run.
        const QVariantMap group{{u"isGroup"_s, true}, {u"showName"_s, true},
                                {u"sender"_s, message_values::fromUser(bo)}};
        // Two copies of the group fields make a run of two: the first shows the name and is not
        // the last, the second hides the name and closes the run.
        QVariantMap groupFirst = group;
        groupFirst[u"lastInRun"_s] = false;
        row(message(u"g1"_s, bo.id, u"Group hello from Bo"_s, at(10, 0)), groupFirst);
        QVariantMap groupLast = group;
        groupLast[u"showName"_s] = false;
        groupLast[u"firstInRun"_s] = false;
        row(message(u"g2"_s, bo.id, u"and the second line of the run"_s, at(10, 1)), groupLast);
        // Reply, forward, deleted, undecryptable.
        Message reply = message(u"r1"_s, u"me"_s, u"Yes, that one"_s, at(10, 2));
        // Makes canTapReply true in the QML. The quoted message and its author's name are passed
        // separately, because the bubble gets them from the model and doesn't look them up.
        reply.replyToId = u"i3"_s;
        row(reply, {{u"isMine"_s, true}, {u"replyTo"_s, message_values::fromMessage(message(u"i3"_s, ann.id,
                     u"I can bring the maps @bo_strom"_s, at(9, 2)))}, {u"replyName"_s, ann.displayName}});
        Message forward = message(u"f1"_s, ann.id, u"The timetable changed on Monday"_s, at(10, 3));
        // The message holds only the id of the first sender; the name shown comes from the
        // forwardedName field.
        forward.forwardedFromId = bo.id;
        row(forward, {{u"forwardedName"_s, bo.displayName}});
        Message deleted = message(u"d1"_s, bo.id, u"x"_s, at(10, 4));
        // The text is left in place, so the picture shows whether the bubble hides it.
        deleted.deleted = true;
        row(deleted, group);
        Message broken = message(u"u1"_s, ann.id, std::nullopt, at(10, 5));
        broken.decryptFailed = true;
        row(broken);
        // Files, images, reactions, a preview, long text.
        Message file = message(u"file1"_s, ann.id, std::nullopt, at(11, 0));
        // One attachment has a local file and the other has none, so both forms stand below each
        // other, the first with a name too long for one line.
        file.attachments = {Attachment{.id = u"att-deck"_s, .name = u"Quarterly report with a long name.pdf"_s,
                                       .mime = u"application/pdf"_s, .size = 482133, .localPath = deck},
                            Attachment{.id = u"att-song"_s, .name = u"song.mp3"_s, .mime = u"audio/mpeg"_s,
                                       .size = 3100000}};
        row(file);
        Message photo = message(u"p1"_s, u"me"_s, std::nullopt, at(11, 1));
        // Has a local file, so it needs no download. This is one of the two pictures the test
        // waits for.
        photo.attachments = {Attachment{.id = u"att-photo"_s, .name = u"valley.png"_s, .mime = u"image/png"_s,
                                        .size = 12000, .localPath = picture}};
        row(photo, {{u"isMine"_s, true}});
        Message captioned = message(u"p2"_s, bo.id, u"The valley from the ridge"_s, at(11, 2));
        // The same attachment in an incoming bubble gives the second picture, now with a caption
        // and reactions.
        captioned.attachments = photo.attachments;
        // Four reactions of two kinds: three thumbs, one of them by "me", which is the meId set in
        // the QML, and one heart.
        captioned.reactions = {{u"u2"_s, u"👍"_s}, {u"me"_s, u"👍"_s}, {u"u3"_s, u"❤️"_s}, {u"u4"_s, u"👍"_s}};
        row(captioned, group);
        Message big = message(u"p3"_s, ann.id, std::nullopt, at(11, 3));
        // At 40 MB and without a local file it shows no picture during the test, so it is not
        // among those waited for.
        big.attachments = {Attachment{.id = u"att-big"_s, .name = u"huge.png"_s, .mime = u"image/png"_s,
                                      .size = 40000000}};
        row(big);
        // The address must be the one whose preview the server is given in init; the test waits
        // for exactly one request for it.
        row(message(u"l1"_s, ann.id, u"Look at https://example.org/trail for the route"_s, at(11, 4)));
        // The long word can't be broken at a space and would push the bubble past its width if it
        // were not split. The tags must appear as written and not as bold text.
        row(message(u"t1"_s, u"me"_s,
                    u"A longer message that has to wrap over several lines, so that the meta either shares "
                    "the last line or goes below it. Here is a very long word: "
                    "Donaudampfschifffahrtsgesellschaftskapitänsmützenabzeichen and emoji 🏔️🥾🌲 <b>not bold</b>."_s,
                    at(11, 5)), {{u"isMine"_s, true}});
        row(message(u"h1"_s, ann.id, u"Highlighted after a jump"_s, at(11, 6)), {{u"highlighted"_s, true}});
        row(message(u"s1"_s, u"me"_s, u"Selected in selection mode"_s, at(11, 7)),
            {{u"isMine"_s, true}, {u"selecting"_s, true}, {u"selected"_s, true}});
        // Selection mode applies to a row even when it is not selected, so this one stands next to
        // the selected row for comparison.
        row(message(u"s2"_s, ann.id, u"Not selected"_s, at(11, 8)), {{u"selecting"_s, true}});
        return out;
    }

private Q_SLOTS:
    // Loaded once for the class, so both themes are drawn with the same texts.
    void initTestCase() { QCoro::waitFor(I18n::instance().load(u"en"_s)); }
    void init()
    {
        // Starts the server and both devices, so it must come before the lines that use server,
        // alice or bob.
        startDevices();
        _group = server->createGroup(alice->account(), u"team"_s, {bob->account()});
        // Site name, title and a description long enough to wrap, so that the preview box is drawn
        // with its parts filled.
        server->state().linkPreviews[u"https://example.org/trail"_s] =
            Json{{"site_name", "Example Trails"}, {"title", "Ridge trail, 14 km"},
                 {"description", "A day walk over the ridge with views of the whole valley and two huts."}};
        _state = _fixture.start();
    }
    void cleanup()
    {
        // The services hold a pointer to the state, so they are cleared before it is destroyed.
        ui_services::install(nullptr, nullptr);
        _state.reset();
        stopDevices();
    }

    void rendersEveryKind_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void rendersEveryKind()
    {
        QFETCH(bool, dark);
        // The theme is set before any QML exists, so the bubbles are drawn in it from the start.
        QCoro::waitFor(_state->updateSettings([dark](Settings &s) { s.theme = dark ? ThemeMode::dark : ThemeMode::light; }));
        ui_services::install(_state.get(), nullptr);
        // Declared before the engine, whose warnings are written into it, so that it lives longer.
        QStringList warnings;
        QQmlEngine engine;
        setUpEngine(engine);
        // Errors in bindings don't make create() fail; they arrive here as warnings. Connected
        // before the component is loaded, so early ones are caught too.
        connect(&engine, &QQmlEngine::warnings, &engine, [&](const QList<QQmlError> &errors) {
            for (const QQmlError &e : errors)
                warnings << e.toString();
        });
        QQmlComponent component(&engine);
        component.setData(galleryQml, QUrl(u"qrc:/test/Gallery.qml"_s));
        // Declared after the engine and the component, so the items are destroyed before them.
        std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(root, qPrintable(component.errorString()));
        // Finds the two helpers, AttachmentFiles and LinkPreviews, by their repository property
        // and connects them to bob's device. This comes before the rows are set, because the
        // bubbles may ask for files and previews as soon as they exist.
        for (QObject *child : root->children())
            if (child->property("repository").isValid())
                child->setProperty("repository", QVariant::fromValue<QObject *>(&bob->repo()));
        root->setProperty("rows", rows());
        QQuickWindow window;
        // Sets the visual parent only. The item still belongs to root, and the window, declared
        // later, is destroyed first.
        root->setParentItem(window.contentItem());
        // Tall enough from the start: a window grown later may still paint its first size.
        window.resize(int(root->width()), 2400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Everything that loads has loaded: the preview and the pictures.
        QTRY_COMPARE(server->requestsTo("GET", u"/api/v1/link-preview"_s).size(), 1);
        // Runs from the start on each poll, so the count begins at zero again. An item counts only
        // when visible and higher than zero, which leaves out boxes that exist but have nothing to
        // show yet.
        QTRY_VERIFY([&] {
            int ready = 0;
            // A std::function, because a lambda has to be able to call itself to go down the tree.
            // It follows childItems, since the bubbles made by the Repeater are found among the
            // visual children.
            std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
                if ((item->objectName() == u"imagePicture"_s || item->objectName() == u"previewBox"_s)
                    && item->isVisible() && item->height() > 0)
                    ++ready;
                for (QQuickItem *child : item->childItems())
                    walk(child);
            };
            walk(root.get());
            return ready == 3; // two pictures and the preview
        }());
        // Each bubble stays inside its row and within the width rule.
        std::function<void(QQuickItem *)> check = [&](QQuickItem *item) {
            if (item->objectName() == u"bubbleBody"_s && item->isVisible()) {
                // The body's own coordinates start at zero, so its box is mapped to the gallery
                // before comparing.
                const QRectF box = item->mapRectToItem(root.get(), QRectF(0, 0, item->width(), item->height()));
                // The gallery is 600 wide, so a body has to lie between 8 and 592. A failed check
                // inside this lambda leaves this one call and not the whole test function.
                QVERIFY2(box.left() >= 8 && box.right() <= root->width() - 8, qPrintable(QString::number(box.left())));
                QVERIFY(item->width() <= 480);
            }
            for (QQuickItem *child : item->childItems())
                check(child);
        };
        check(root.get());
        // Checked after loading and layout, so that warnings from the pictures and the preview are
        // included.
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));

        // Without a folder the test ends here, with the layout and the warnings checked and no
        // files written.
        const QString folder = qEnvironmentVariable("VARNEL_BUBBLE_GALLERY");
        if (folder.isEmpty())
            return;
        // Also true when the folder is already there, so repeated runs write into the same one.
        QVERIFY(QDir().mkpath(folder));
        // A gallery taller than the window would be cut off in the picture; rows added later may
        // need a larger window.
        QVERIFY(root->height() <= window.height());
        // The window is taller than the gallery, so the empty part is cut away. Rounding the
        // height up keeps a last line that fills only part of a pixel.
        const QImage shot = window.grabWindow().copy(0, 0, int(root->width()), int(std::ceil(root->height())));
        QVERIFY(!shot.isNull());
        // Each theme has its own file name, so the second row doesn't overwrite the first one's
        // picture.
        QVERIFY(shot.save(QDir(folder).filePath(dark ? u"bubbles-dark.png"_s : u"bubbles-light.png"_s)));
    }
};

VARNEL_TEST(TestBubbleGallery)
#include "test_bubble_gallery.moc"
