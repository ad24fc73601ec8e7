// SPDX-License-Identifier: GPL-3.0-or-later
#include "journey/home_steps.h"
#include "journey/journey_harness.h"
#include "test_registry.h"

#include "media/media_sources.h"
#include "notes/recording_folder.h"
#include "repo/local_repository.h"
#include "repo/local_workspace.h"
#include "repo/messenger_repository.h"
#include "ui/notes_ui/note_devices.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QStringList voiceFiles()
{
    return QDir(notes::privateRecordingFolder(QString::fromLatin1(notes::voiceFolderName))).entryList(QDir::Files);
}

} // namespace

// Voice notes and pasted pictures as a user makes them, on the real window of a local profile
// with a synthetic microphone: hold the button, lock, send, and the other profile plays it;
// the cancels and the lock leave no recording; a round note recorded on the recorder page shows
// its first frame in its bubble; Ctrl+V with a picture goes through the dialog.
class TestJourneyNotes : public QObject
{
    Q_OBJECT

    UserProfile _alice, _boris;
    QString _chatId;

    static QList<Message> messagesOf(Journey &journey, const QString &chatId)
    {
        return QCoro::waitFor(journey.state().repo()->loadMessages(chatId, 20));
    }

    // Alice's chat with Boris, open.
    bool openChat(Journey &journey, bool withPin = false)
    {
        {
            auto previous = journey.earlierRun();
            QCoro::waitFor(previous->enterLocal());
            const QList<UserProfile> people = previous->local()->seedDemo();
            _alice = people[0];
            _boris = people[1];
            LocalDemoRepository asAlice(*previous->local(), _alice.id);
            _chatId = asAlice.openDirectSync(_boris.id).id;
            QCoro::waitFor(previous->selectLocalProfile(_alice.id));
            if (withPin)
                QCoro::waitFor(previous->setPin(u"2468"_s));
        }
        if (!journey.start())
            return false;
        if (withPin && !(journey.waitForShown(u"lockScreen"_s) && QCoro::waitFor(journey.state().unlock(u"2468"_s))))
            return false;
        return journey.waitForShown(u"homeChat_"_s + _chatId) && journey.click(u"homeChat_"_s + _chatId)
            && journey.waitForShown(u"recordButton"_s) && journey.waitForPagesSettled();
    }

    // The chat's newest message once it is one with a file.
    std::optional<Message> sentNote(Journey &journey) const
    {
        std::optional<Message> note;
        journey.waitFor([&] {
            const QList<Message> list = messagesOf(journey, _chatId);
            if (!list.isEmpty() && !list.last().attachments.isEmpty())
                note = list.last();
            return note.has_value();
        });
        return note;
    }

    // Presses the record button and holds it until the recording bar shows.
    static bool holdRecord(Journey &journey, QPoint &at)
    {
        QQuickItem *button = journey.waitForShown(u"recordGesture"_s);
        if (!button)
            return false;
        at = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
        QTest::mousePress(journey.window(), Qt::LeftButton, Qt::NoModifier, at);
        return journey.waitForShown(u"recordingBar"_s);
    }

    // Moves the clock a step at a time until the label reads `shown`.
    static bool advanceUntil(Journey &journey, const QString &label, const QString &shown, int stepMs)
    {
        return journey.waitFor([&] {
            journey.clock().advance(stepMs);
            return journey.text(label) == shown;
        });
    }

    // The microphone starts on a worker and the time runs from then on. Waiting for it also keeps
    // a start from finishing after the journey, and the clock the recorder reads, are gone.
    static bool untilRecording(Journey &journey)
    {
        return journey.waitFor([&] {
            journey.clock().advance(50);
            return journey.text(u"recordingTime"_s) != u"0:00"_s;
        });
    }

private Q_SLOTS:
    void initTestCase() { note_devices::use(media::MediaSources::synthetic()); }
    void init() { JOURNEY_SKIP_WITHOUT_KEYRING(); }

    void holdLockSendThenTheOtherPlays()
    {
        Journey journey;
        JOURNEY_VERIFY(journey, openChat(journey));
        QPoint at;
        JOURNEY_VERIFY(journey, holdRecord(journey, at));
        // Up past the lock, then let go: it keeps recording.
        QTest::mouseMove(journey.window(), at + QPoint(0, -40));
        QTest::mouseMove(journey.window(), at + QPoint(0, -80));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"recordingSend"_s));
        QTest::mouseRelease(journey.window(), Qt::LeftButton, Qt::NoModifier, at + QPoint(0, -80));
        JOURNEY_VERIFY(journey, journey.isShown(u"recordingBar"_s));
        // The microphone starts on a worker: the time runs from then on.
        QVERIFY(advanceUntil(journey, u"recordingTime"_s, u"0:01"_s, 50));
        QVERIFY(journey.click(u"recordingSend"_s));
        JOURNEY_VERIFY(journey, journey.waitUntilGone(u"recordingBar"_s));
        const std::optional<Message> note = sentNote(journey);
        QVERIFY(note);
        const QString name = note->attachments.first().name;
        QVERIFY2(name.startsWith(u"voice_1"_s) && name.endsWith(u".m4a"_s), qPrintable(name));

        // Boris opens the chat: the note shows as a voice note and plays.
        JOURNEY_VERIFY(journey, home_steps::leave(journey));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"profileCard_"_s + _boris.id));
        QVERIFY(journey.click(u"profileCard_"_s + _boris.id));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"homeChat_"_s + _chatId));
        QVERIFY(journey.click(u"homeChat_"_s + _chatId));
        const QString button = u"bubble_"_s + note->id + u"/voiceButton"_s;
        JOURNEY_VERIFY(journey, journey.waitForShown(button));
        QCOMPARE(journey.text(u"bubble_"_s + note->id + u"/voiceTime"_s), u"0:01"_s);
        QVERIFY(journey.click(button));
        QObject *icon = journey.find(u"bubble_"_s + note->id + u"/voiceIcon"_s);
        QVERIFY(icon);
        QVERIFY(journey.waitFor([&] { return icon->property("name").toString() == u"pause"_s; }));
    }

    void slidingLeftLeavesNoRecording()
    {
        Journey journey;
        JOURNEY_VERIFY(journey, openChat(journey));
        const QStringList before = voiceFiles();
        const qsizetype messages = messagesOf(journey, _chatId).size();
        QPoint at;
        JOURNEY_VERIFY(journey, holdRecord(journey, at));
        JOURNEY_VERIFY(journey, untilRecording(journey));
        journey.clock().advance(2000);
        QTest::mouseMove(journey.window(), at + QPoint(-60, 0));
        QTest::mouseMove(journey.window(), at + QPoint(-130, 0));
        QTest::mouseRelease(journey.window(), Qt::LeftButton, Qt::NoModifier, at + QPoint(-130, 0));
        JOURNEY_VERIFY(journey, journey.waitUntilGone(u"recordingBar"_s));
        QVERIFY(journey.waitFor([&] { return voiceFiles() == before; }));
        QCOMPARE(messagesOf(journey, _chatId).size(), messages);
    }

    void lockingTheAppMidRecordingDiscardsIt()
    {
        Journey journey;
        JOURNEY_VERIFY(journey, openChat(journey, true));
        const QStringList before = voiceFiles();
        const qsizetype messages = messagesOf(journey, _chatId).size();
        QPoint at;
        JOURNEY_VERIFY(journey, holdRecord(journey, at));
        QTest::mouseMove(journey.window(), at + QPoint(0, -80));
        QTest::mouseRelease(journey.window(), Qt::LeftButton, Qt::NoModifier, at + QPoint(0, -80));
        JOURNEY_VERIFY(journey, untilRecording(journey));
        journey.clock().advance(3000);
        journey.state().lockNow();
        JOURNEY_VERIFY(journey, journey.waitForShown(u"lockScreen"_s));
        QVERIFY(journey.waitFor([&] { return voiceFiles() == before; }));
        QCOMPARE(messagesOf(journey, _chatId).size(), messages);
    }

    void aSentRoundNoteShowsItsFirstFrameUntapped()
    {
        Journey journey;
        JOURNEY_VERIFY(journey, openChat(journey));
        // A tap switches the button to round notes; holding it then opens the recorder.
        QVERIFY(journey.click(u"recordGesture"_s));
        QVERIFY(journey.waitFor([&] { return journey.find(u"recordIcon"_s)->property("name") == u"videocam"_s; }));
        QQuickItem *button = journey.waitForShown(u"recordGesture"_s);
        QVERIFY(button);
        const QPoint at = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
        QTest::mousePress(journey.window(), Qt::LeftButton, Qt::NoModifier, at);
        JOURNEY_VERIFY(journey, journey.waitForShown(u"roundRecorderPage"_s));
        QTest::mouseRelease(journey.window(), Qt::LeftButton, Qt::NoModifier, at);
        QObject *preview = journey.find(u"roundRecorderPreview"_s);
        QVERIFY(preview);
        QVERIFY(journey.waitFor([&] { return preview->property("hasFrame").toBool(); }));

        QVERIFY(journey.click(u"roundRecorderMain"_s));
        QObject *page = journey.find(u"roundRecorderPage"_s);
        QObject *recorder = page ? page->property("pageState").value<QObject *>() : nullptr;
        QVERIFY(recorder);
        QVERIFY(journey.waitFor([&] { return recorder->property("recording").toBool(); }));
        // The camera records on its own time from then on: the clock moves until the page reads 0:02.
        QVERIFY(advanceUntil(journey, u"roundRecorderTime"_s, u"0:02"_s, 100));
        QVERIFY(journey.click(u"roundRecorderMain"_s));
        JOURNEY_VERIFY(journey, journey.waitUntilGone(u"roundRecorderPage"_s));

        const std::optional<Message> note = sentNote(journey);
        QVERIFY(note);
        const Attachment &sent = note->attachments.first();
        QVERIFY2(sent.name.startsWith(u"round_"_s) && sent.name.endsWith(u".mp4"_s), qPrintable(sent.name));
        QCOMPARE(sent.mime, u"video/mp4"_s);
        // Its bubble is a round note whose first frame shows before anyone taps it.
        const QString picture = u"bubble_"_s + note->id + u"/roundPicture"_s;
        JOURNEY_VERIFY(journey, journey.waitForShown(picture));
        QObject *shown = journey.find(picture);
        QVERIFY(journey.waitFor([&] { return shown->property("hasFrame").toBool(); }));
        QObject *noteItem = journey.find(u"bubble_"_s + note->id + u"/roundNote"_s);
        QVERIFY(noteItem);
        QObject *noteState = noteItem->property("noteState").value<QObject *>();
        QVERIFY(noteState);
        QVERIFY(!noteState->property("playing").toBool());
    }

    void aPastedPictureGoesThroughTheDialog()
    {
        Journey journey;
        JOURNEY_VERIFY(journey, openChat(journey));
        auto *copied = new QMimeData;
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        copied->setImageData(picture);
        QGuiApplication::clipboard()->setMimeData(copied);
        QVERIFY(journey.click(u"composerField"_s));
        journey.press(Qt::Key_V, Qt::ControlModifier);
        JOURNEY_VERIFY(journey, journey.waitForShown(u"sendFilesDialog"_s));
        QVERIFY(journey.click(u"sendFilesSend"_s));
        QVERIFY(journey.waitFor([&] {
            const QList<Message> list = messagesOf(journey, _chatId);
            return !list.isEmpty() && !list.last().attachments.isEmpty()
                && list.last().attachments.first().name.startsWith(u"image_"_s)
                && list.last().attachments.first().name.endsWith(u".png"_s);
        }));
        QGuiApplication::clipboard()->clear();
    }
};

VARNEL_TEST(TestJourneyNotes)
#include "test_journey_notes.moc"
