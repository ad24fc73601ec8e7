// SPDX-License-Identifier: GPL-3.0-or-later
#include "journey/journey_harness.h"
#include "test_registry.h"

#include "repo/local_repository.h"
#include "repo/local_workspace.h"
#include "ui/chat/attachment_opener.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QQuickItem>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// Builds a long chat between two local profiles directly through their repositories in an earlier
// run, then drives the window through it, finding bubbles by the message ids kept from the
// seeding. The picture made here is written to disk and sent as a file, so that the viewer has a
// real image to show. A handler installed for the test records each URL passed to it, and
// cleanup() takes it out again. Scrolling is done by setting contentY from positions the list
// itself reports.
QByteArray pngBytes()
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(0x33, 0x90, 0xec));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file extension to tell it from.
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// Reading a chat as a user does: from the home list into a demo chat, back through its history,
// to a replied message and into an image.
class TestJourneyChat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { JOURNEY_SKIP_WITHOUT_KEYRING(); }
    // Runs after a failed check too. The handler holds a reference to a local list of the test, so
    // it must not stay installed once the test function has returned.
    void cleanup() { system_open::setHandler({}); }

    void readADemoChat()
    {
        QList<QUrl> opened;
        system_open::setHandler([&opened](const QUrl &url) {
            opened << url;
            return true;
        });

        Journey journey;
        QString chatId, first, imageMessage, repliedTo, reply;
        {
            auto previous = journey.earlierRun();
            QCoro::waitFor(previous->enterLocal());
            const QList<UserProfile> people = previous->local()->seedDemo();
            LocalWorkspace &ws = *previous->local();
            // Two repositories over one workspace let both sides write without switching the
            // selected profile.
            LocalDemoRepository asAlice(ws, people[0].id), asBoris(ws, people[1].id);
            chatId = asAlice.openDirectSync(people[1].id).id;
            first = asBoris.sendTextSync(chatId, u"the first"_s).id;
            // With the first message, the question, three more, the picture and the reply, these
            // make 87 messages, so the first stands 86 above the newest. The clock moves a minute
            // before each filler, which gives them distinct, rising times.
            for (int i = 1; i <= 80; ++i) {
                journey.clock().advance(60'000);
                asBoris.sendTextSync(chatId, u"filler %1"_s.arg(i));
            }
            journey.clock().advance(60'000);
            repliedTo = asBoris.sendTextSync(chatId, u"the question"_s).id;
            for (int i = 1; i <= 3; ++i) {
                journey.clock().advance(60'000);
                asBoris.sendTextSync(chatId, u"more %1"_s.arg(i));
            }
            const QString picture = QDir(journey.dataDir()).filePath(u"sky.png"_s);
            QFile file(picture);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(pngBytes());
            // Closing flushes the data, so the size passed below and the file being sent are
            // complete.
            file.close();
            QCoro::waitFor(asBoris.sendFiles(chatId, {{picture, u"sky.png"_s, file.size(), u"image/png"_s}}));
            // The id is read back as the newest message, which holds only until the reply is sent
            // on the next line.
            imageMessage = QCoro::waitFor(asAlice.loadMessages(chatId, 1)).last().id;
            reply = asAlice.sendTextSync(chatId, u"the answer"_s, repliedTo).id;
            QCoro::waitFor(previous->selectLocalProfile(people[0].id));
        }
        JOURNEY_VERIFY(journey, journey.start());
        JOURNEY_VERIFY(journey, journey.waitForShown(u"homeChat_"_s + chatId));
        QVERIFY(journey.click(u"homeChat_"_s + chatId));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"chatView"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"bubble_"_s + reply));
        QCOMPARE(journey.state().activeChatId(), chatId);

        // Back through the history: the first message comes into the window.
        auto *state = journey.find(u"chatView"_s)->property("viewState").value<QObject *>();
        QVERIFY(state);
        QQuickItem *list = journey.item(u"messageList"_s);
        // Older messages coming in can move originY, so the top is worked out again on each poll:
        // an originY of -500 with a topMargin of 8 gives -508. It ends when the first bubble shows
        // and nothing older remains.
        QVERIFY(journey.waitFor([&] {
            list->setProperty("contentY", list->property("originY").toDouble() - list->property("topMargin").toDouble());
            return journey.isShown(u"bubble_"_s + first) && !state->property("hasMore").toBool();
        }));

        // Down again, and from the reply's quote up to the question a few rows above it.
        list->setProperty("contentY", list->property("newestY"));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"bubble_"_s + reply + u"/quoteText"_s));
        QVERIFY(journey.click(u"bubble_"_s + reply + u"/quoteText"_s));
        QVERIFY(journey.waitFor([&] { return state->property("highlightId").toString() == repliedTo; }));

        // The image opens in the photo viewer, not in another program; back returns to the chat.
        list->setProperty("contentY", list->property("newestY"));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"bubble_"_s + imageMessage + u"/imagePicture"_s));
        QVERIFY(journey.click(u"bubble_"_s + imageMessage + u"/imagePicture"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"imageViewer"_s));
        QVERIFY(journey.waitFor([&] { return journey.find(u"imageViewerTitle"_s)->property("text").toString().endsWith(u".png"_s); }));
        // Checked only after the viewer shows its title, so the click has had its effect by the
        // time the list is read.
        QVERIFY(opened.isEmpty());
        QVERIFY(journey.click(u"imageViewerBack"_s));
        JOURNEY_VERIFY(journey, journey.waitUntilGone(u"imageViewer"_s));

        // Esc closes the chat beside the list: it is no longer the open one.
        journey.press(Qt::Key_Escape);
        JOURNEY_VERIFY(journey, journey.waitUntilGone(u"chatView"_s));
        QCOMPARE(journey.state().activeChatId(), QString());
    }
};

VARNEL_TEST(TestJourneyChat)
#include "test_journey_chat.moc"
