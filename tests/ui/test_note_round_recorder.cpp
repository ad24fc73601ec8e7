// SPDX-License-Identifier: GPL-3.0-or-later
#include "composer_fixture.h"
#include "test_registry.h"

#include "i18n.h"
#include "media/camera.h"
#include "media/gst_camera.h"
#include "media/media_sources.h"
#include "notes/recording_folder.h"
#include "notes/round_recorder.h"
#include "ui/notes_ui/round_recorder_page_state.h"
#include "ui/notes_ui/round_video_picture.h"

#include <QDir>
#include <QVideoSink>

using namespace Qt::StringLiterals;

namespace {

// Drives the round recorder page against the GStreamer camera facility with synthetic sources,
// while the length of a note comes from the fixture clock, which the cases move by hand. The
// recording cases open a composer on a direct chat, give the page a camera facility, a clock and
// that composer, wait until it is ready, then record and end the take in one way. The outcome is
// read outside the page too: the messages of the chat and the files in the private camera folder.
// The camera works in real time, so its states are awaited with this generous limit.
constexpr int cameraTimeoutMs = 20000;

// A machine without a camera.
class NoCameras final : public media::CameraFacility
{
public:
    QCoro::Task<QList<media::CameraInfo>> cameras() override { co_return {}; }
    // An empty pointer fits the empty list above: there is no camera whose info could be passed
    // here.
    QCoro::Task<std::unique_ptr<media::CameraController>> open(media::CameraInfo, QSize, QString) override
    {
        co_return std::unique_ptr<media::CameraController>();
    }
};

// QDir sorts by name, so two snapshots can be compared as plain lists. A folder that does not
// exist lists as empty.
QStringList cameraFiles()
{
    return QDir(notes::privateRecordingFolder(QString::fromLatin1(notes::cameraFolderName))).entryList(QDir::Files);
}

} // namespace

// The round recorder page over a synthetic camera and microphone: the preview shows, a note
// recorded and sent arrives in the chat, and every way out that is not the send button leaves
// no file and no open camera.
class TestNoteRoundRecorder : public QObject
{
    Q_OBJECT

    ComposerFixture _f;
    Chat _chat;

    // The facility moves into the page, but the composer stays with the caller. Callers declare
    // the composer first, so the page is destroyed before it. The camera is not asked for until
    // open().
    std::unique_ptr<RoundRecorderPageState> page(ComposerState *composer, std::unique_ptr<media::CameraFacility> facility)
    {
        auto state = std::make_unique<RoundRecorderPageState>();
        state->setFacility(std::move(facility));
        state->setClock(_f.fixture.clock);
        state->setComposer(composer);
        return state;
    }
    static std::unique_ptr<media::CameraFacility> syntheticCamera()
    {
        return std::make_unique<media::GstCameraFacility>(media::MediaSources::synthetic());
    }

private Q_SLOTS:
    void init()
    {
        _f.setUp();
        _chat = _f.direct();
    }
    void cleanup() { _f.tearDown(); }

    void aRecordedNoteIsSentWithItsLength()
    {
        OpenComposer c = _f.open(_chat.id);
        RoundVideoPicture preview;
        auto recorder = page(c.composer.get(), syntheticCamera());
        recorder->setPreviewSink(preview.videoSink());
        QVERIFY(!recorder->canRecord());
        recorder->open();
        QTRY_VERIFY_WITH_TIMEOUT(recorder->ready(), cameraTimeoutMs);
        // Being ready and showing a picture are separate results, so the first frame is awaited on
        // its own.
        QTRY_VERIFY_WITH_TIMEOUT(preview.hasFrame(), cameraTimeoutMs);
        QVERIFY(recorder->canRecord());
        QVERIFY(!recorder->canSwitch()); // one camera
        QVERIFY(recorder->error().isEmpty());

        recorder->recordOrSend();
        QTRY_VERIFY_WITH_TIMEOUT(recorder->recording(), cameraTimeoutMs);
        // No real time needs to pass: 1500 ms on the fixture clock show as "0:01", because the
        // text counts full seconds, and as 1500 / 60000 = 0.025 of the minute.
        _f.fixture.clock.advance(1500);
        QTRY_COMPARE(recorder->timeText(), u"0:01"_s);
        QCOMPARE(recorder->progress(), 1500.0 / 60000.0);
        // The same button starts a take and, while one is running, sends it.
        recorder->recordOrSend();
        QTRY_VERIFY_WITH_TIMEOUT(recorder->closed(), cameraTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(_f.messages(_chat.id).size(), 1, cameraTimeoutMs);
        const Attachment note = _f.messages(_chat.id).first().attachments.value(0);
        QCOMPARE(note.name, u"round_1500.mp4"_s);
        QCOMPARE(note.mime, u"video/mp4"_s);
        QVERIFY(note.size > 0);
    }

    void theMinuteSendsByItself()
    {
        OpenComposer c = _f.open(_chat.id);
        auto recorder = page(c.composer.get(), syntheticCamera());
        recorder->open();
        QTRY_VERIFY_WITH_TIMEOUT(recorder->ready(), cameraTimeoutMs);
        recorder->recordOrSend();
        QTRY_VERIFY_WITH_TIMEOUT(recorder->recording(), cameraTimeoutMs);
        // The clock jumps straight to the limit and the button is not pressed again, so the send
        // has to come from the page.
        _f.fixture.clock.advance(notes::RoundRecorder::longestNoteMs);
        QTRY_VERIFY_WITH_TIMEOUT(recorder->closed(), cameraTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(_f.messages(_chat.id).size(), 1, cameraTimeoutMs);
        QCOMPARE(_f.messages(_chat.id).first().attachments.value(0).name, u"round_60000.mp4"_s);
    }

    void waysOutLeaveNoFile_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("cancel button") << u"cancel"_s;
        QTest::newRow("Esc or the lock") << u"leave"_s;
        QTest::newRow("chat closed") << u"destroyed"_s;
        QTest::newRow("sent too short") << u"short"_s;
    }
    void waysOutLeaveNoFile()
    {
        QFETCH(QString, way);
        // Compared with a snapshot, not with an empty list, so files already in the folder do not
        // matter.
        const QStringList before = cameraFiles();
        OpenComposer c = _f.open(_chat.id);
        auto recorder = page(c.composer.get(), syntheticCamera());
        recorder->open();
        QTRY_VERIFY_WITH_TIMEOUT(recorder->ready(), cameraTimeoutMs);
        recorder->recordOrSend();
        QTRY_VERIFY_WITH_TIMEOUT(recorder->recording(), cameraTimeoutMs);
        // 799 ms is too short to send. The other ways get 2000 ms, long enough that the missing
        // message is due to the way out and not to the length.
        _f.fixture.clock.advance(way == u"short"_s ? 799 : 2000);
        if (way == u"cancel"_s)
            recorder->cancel();
        else if (way == u"leave"_s)
            recorder->leave();
        else if (way == u"short"_s)
            recorder->recordOrSend();
        else
            recorder.reset();
        // In the "destroyed" row the page is gone by now, so there is no state left to ask.
        if (recorder) {
            QTRY_VERIFY_WITH_TIMEOUT(recorder->closed(), cameraTimeoutMs);
            QVERIFY(!recorder->canRecord());
        }
        // The file may go after the page has closed, hence the wait.
        QTRY_COMPARE_WITH_TIMEOUT(cameraFiles(), before, cameraTimeoutMs);
        QVERIFY(_f.messages(_chat.id).isEmpty());
    }

    void noCameraShowsTheError()
    {
        OpenComposer c = _f.open(_chat.id);
        auto recorder = page(c.composer.get(), std::make_unique<NoCameras>());
        recorder->open();
        QTRY_COMPARE(recorder->error(), ::tr(u"error_no_camera"_s));
        QVERIFY(!recorder->canRecord());
        // Without a camera the button has to do nothing, and cancel still has to close the page at
        // once.
        recorder->recordOrSend();
        QVERIFY(!recorder->recording());
        recorder->cancel();
        QVERIFY(recorder->closed());
    }
};

VARNEL_TEST(TestNoteRoundRecorder)
#include "test_note_round_recorder.moc"
