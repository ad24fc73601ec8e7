// SPDX-License-Identifier: GPL-3.0-or-later
#include "note_scenes.h"

#include "journey/journey_harness.h"
#include "ui/test_note_samples.h"

#include "media/media_sources.h"
#include "repo/local_repository.h"
#include "repo/local_workspace.h"
#include "ui/notes_ui/note_devices.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Brings the app's window to the states of voice and round video notes that are to be pictured.
// seed() fills a demo chat and stores three ids here; openChat() and the playing scenes build item
// names from them, so it must run first. Each scene opens the chat, directly or through another
// scene, then clicks, presses or drags and waits for the result, giving false as soon as a step
// fails. The timed recording scenes move the journey's clock by hand to stop at a chosen time.
QString notesChat;
QString voiceMessage;
QString roundMessage;

PickedFile noteFile(const QString &path, const QString &name, const QString &mime)
{
    // The size is read from disk while the name is free to differ, so one sound file can be sent
    // as two notes.
    return {.path = path, .name = name, .size = QFileInfo(path).size(), .mime = mime};
}

// Presses the record button and keeps it pressed; the point it was pressed at.
bool pressRecord(Journey &journey, QPoint &at)
{
    QQuickItem *button = journey.waitForShown(u"recordGesture"_s);
    if (!button)
        return false;
    // The centre of the button in window coordinates; callers measure their drags and the release
    // from it.
    at = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    QTest::mousePress(journey.window(), Qt::LeftButton, Qt::NoModifier, at);
    return true;
}

// The microphone or camera starts on a worker; its time runs from then on. The clock moves a
// second at a time and the next second waits until the shown time has caught up, so the time
// passes every value and stops at the one asked for, however slowly the display refreshes.
bool runUntil(Journey &journey, const QString &timeItem, const QString &time)
{
    const QString notStarted = u"0:00"_s;
    QElapsedTimer patience;
    patience.start();
    // The text must match exactly. For "0:04" the clock is advanced at "0:00" until a second
    // counts, then three more times.
    while (journey.text(timeItem) != time) {
        const QString shown = journey.text(timeItem);
        // This limit is a minute of real time, not of the journey's clock, and is checked once per
        // round.
        if (patience.hasExpired(60'000))
            return false;
        journey.clock().advance(1000);
        // Until the recording starts, a second of the clock may not count: move on regardless.
        if (shown == notStarted)
            QTest::qWaitFor([&] { return journey.text(timeItem) != shown; }, 300);
        else if (!journey.waitFor([&] { return journey.text(timeItem) != shown; }))
            return false;
    }
    return true;
}

bool tapRecord(Journey &journey)
{
    return journey.click(u"recordGesture"_s);
}

} // namespace

namespace note_scenes {

void seed(Journey &journey, AppState &previous)
{
    // Set before any scene records, so that no real camera or microphone is needed;
    // recorderError() replaces these.
    note_devices::use(media::MediaSources::synthetic(440, 640, 480, 15));
    QCoro::waitFor(previous.enterLocal());
    LocalWorkspace &ws = *previous.local();
    const QList<UserProfile> people = ws.seedDemo();
    const UserProfile &alice = people[0], &boris = people[1];
    LocalDemoRepository asAlice(ws, alice.id), asBoris(ws, boris.id);
    notesChat = asAlice.openDirectSync(boris.id).id;
    const QDir files(QDir(journey.dataDir()).filePath(u"note-files"_s));
    QDir().mkpath(files.path());

    const QString wave = u"ACFJMPSVYbdfdbYVSPMJFCAACFJMPSVYbdfdbYVSPMJFCAAC"_s;
    // Long enough to be still playing when the picture is taken.
    const QString sound = note_samples::voice(files, u"voice.m4a"_s, 12);
    const QString round = note_samples::round(files, u"round.mp4"_s, 8);
    const QString broken = media_samples::broken(files.path(), u"broken.mp4"_s);
    QCoro::waitFor(asBoris.sendFiles(notesChat, {noteFile(sound, u"voice_3000_"_s + wave + u".m4a"_s, u"audio/mp4"_s)}));
    journey.clock().advance(20'000);
    QCoro::waitFor(asAlice.sendFiles(notesChat, {noteFile(sound, u"voice_2700_.m4a"_s, u"audio/mp4"_s)}));
    journey.clock().advance(20'000);
    QCoro::waitFor(asBoris.sendFiles(notesChat, {noteFile(broken, u"round_4000.mp4"_s, u"video/mp4"_s)}));
    journey.clock().advance(20'000);
    QCoro::waitFor(asAlice.sendFiles(notesChat, {noteFile(round, u"round_2000.mp4"_s, u"video/mp4"_s)}));
    // Messages come back oldest first: if 10 are loaded, the four sent above are at 6 to 9, the
    // voice note at 7 and the round one at 9.
    const QList<Message> messages = QCoro::waitFor(asAlice.loadMessages(notesChat, 10));
    // The chat holds the demo's messages before these four: Alice's voice note, then her round one.
    voiceMessage = messages.value(messages.size() - 3).id;
    roundMessage = messages.value(messages.size() - 1).id;
    QCoro::waitFor(previous.selectLocalProfile(alice.id));
}

bool openChat(Journey &journey)
{
    return journey.waitForShown(u"homeChat_"_s + notesChat) && journey.click(u"homeChat_"_s + notesChat)
        && journey.waitForShown(u"recordButton"_s) && journey.waitForPagesSettled();
}

bool playVoice(Journey &journey)
{
    // The icon turns to "pause" once playing has begun, so the wait ends on a running note.
    const QString icon = u"bubble_"_s + voiceMessage + u"/voiceIcon"_s;
    return openChat(journey) && journey.click(u"bubble_"_s + voiceMessage + u"/voiceButton"_s)
        && journey.waitFor([&] { QObject *o = journey.find(icon); return o && o->property("name") == u"pause"_s; });
}

bool playRound(Journey &journey)
{
    const QString ring = u"bubble_"_s + roundMessage + u"/roundRing"_s;
    return openChat(journey) && journey.click(u"bubble_"_s + roundMessage + u"/roundPicture"_s)
        && journey.waitForShown(ring);
}

bool videoMode(Journey &journey)
{
    // A short tap switches the button from voice to video. Waiting for the icon makes sure that a
    // press that follows is made in video mode.
    return openChat(journey) && tapRecord(journey)
        && journey.waitFor([&] { QObject *o = journey.find(u"recordIcon"_s); return o && o->property("name") == u"videocam"_s; });
}

bool recordingSliding(Journey &journey)
{
    QPoint at;
    if (!openChat(journey) || !pressRecord(journey, at) || !journey.waitForShown(u"recordingBar"_s))
        return false;
    if (!runUntil(journey, u"recordingTime"_s, u"0:04"_s))
        return false;
    // The drag goes left in two steps and the button is not released here, so the picture shows a
    // slide still in progress.
    QTest::mouseMove(journey.window(), at + QPoint(-40, 0));
    QTest::mouseMove(journey.window(), at + QPoint(-80, 0));
    return true;
}

bool recordingLocked(Journey &journey)
{
    QPoint at;
    if (!openChat(journey) || !pressRecord(journey, at) || !journey.waitForShown(u"recordingBar"_s))
        return false;
    // Dragging up locks the recording, so it must go on after the release below; the clock runs to
    // 0:12 only afterwards.
    QTest::mouseMove(journey.window(), at + QPoint(0, -40));
    QTest::mouseMove(journey.window(), at + QPoint(0, -80));
    QTest::mouseRelease(journey.window(), Qt::LeftButton, Qt::NoModifier, at + QPoint(0, -80));
    return runUntil(journey, u"recordingTime"_s, u"0:12"_s) && journey.waitForShown(u"recordingSend"_s);
}

bool recorderReady(Journey &journey)
{
    QPoint at;
    if (!videoMode(journey) || !pressRecord(journey, at) || !journey.waitForShown(u"roundRecorderPage"_s))
        return false;
    QTest::mouseRelease(journey.window(), Qt::LeftButton, Qt::NoModifier, at);
    QObject *preview = journey.find(u"roundRecorderPreview"_s);
    // A missing preview never satisfies the wait, so it ends as a failure rather than a null
    // access.
    return journey.waitFor([&] { return preview && preview->property("hasFrame").toBool(); });
}

bool recorderRecording(Journey &journey)
{
    if (!recorderReady(journey) || !journey.click(u"roundRecorderMain"_s))
        return false;
    QObject *page = journey.find(u"roundRecorderPage"_s);
    QObject *state = page ? page->property("pageState").value<QObject *>() : nullptr;
    // Recording may start some time after the click, so the clock is run only once the page's
    // state reports it.
    if (!state || !journey.waitFor([&] { return state->property("recording").toBool(); }))
        return false;
    return runUntil(journey, u"roundRecorderTime"_s, u"0:21"_s);
}

bool recorderError(Journey &journey)
{
    // The machine's own devices: where there is no camera, the page says so.
    note_devices::use(media::MediaSources::devices());
    QPoint at;
    const bool shown = videoMode(journey) && pressRecord(journey, at) && journey.waitForShown(u"roundRecorderPage"_s);
    // `at` holds the press point only when the press took place, so the release depends on it.
    if (shown)
        QTest::mouseRelease(journey.window(), Qt::LeftButton, Qt::NoModifier, at);
    return shown && journey.waitForShown(u"roundRecorderError"_s);
}

} // namespace note_scenes
