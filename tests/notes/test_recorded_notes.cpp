// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/detach.h"
#include "core/time.h"
#include "discovered_media.h"
#include "media/gst_audio_recorder.h"
#include "media/gst_camera.h"
#include "media/gst_runtime.h"
#include "media/task_result.h"
#include "note_fakes.h"
#include "notes/note_names.h"
#include "notes/round_recorder.h"
#include "notes/voice_recorder.h"
#include "test_registry.h"
#include "test_tone.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>

#include <cmath>
#include <cstdlib>

namespace {

// The tone has to be live. The tests wait on the system clock and compare the file's length with
// it, and a source that is not live would deliver samples as fast as the pipeline takes them.
media::MediaSources toneAtMinus25Dbfs()
{
    media::MediaSources sources;
    sources.audioSource = toneAtMinus25DbfsPeak(true);
    return sources;
}

// Adds a picture to the same tone, so a round note has both tracks. The caps pin the size, and the
// 640 by 480 checks on the preview rely on that.
media::MediaSources syntheticCamera()
{
    media::MediaSources sources = toneAtMinus25Dbfs();
    sources.videoSource = QStringLiteral("videotestsrc is-live=true pattern=ball ! capsfilter caps=\"video/x-raw,width=640,height=480,framerate=30/1\"");
    return sources;
}

// Uses the system clock, because the pipeline runs in real time and the duration in the name is
// compared with the file. The voice recorder owns the audio recorder it is given.
std::unique_ptr<notes::VoiceRecorder> toneRecorder()
{
    return std::make_unique<notes::VoiceRecorder>(std::make_unique<media::GstAudioRecorder>(toneAtMinus25Dbfs()), Clock::system());
}

} // namespace

// Real pipelines over GStreamer's test sources, checked by reading the files back.
class TestRecordedNotes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once ahead of the test slots, so the preparation is over before a recorder
    // is started.
    void initTestCase() { resultOf(media::GstAudioRecorder::prepare()); }

    void aVoiceNoteOfATone()
    {
        // Declared before the recorder, so that it outlives it and the recording folder stays
        // under the temporary root throughout.
        TemporaryFolderRoot temp;
        auto recorder = toneRecorder();
        QVERIFY(resultOf(recorder->start()));
        // Spins the event loop while it polls. The time reached here is the lower bound for the
        // duration in the name.
        QTRY_VERIFY_WITH_TIMEOUT(recorder->elapsedMs() >= 3200, 15000);
        const std::optional<PickedFile> note = resultOf(recorder->finish());
        recorder->dispose();
        QVERIFY(note);

        // Anchored, so the whole name has to match. All 48 letters must be "Q", meaning that no
        // bucket of the measured tone may stray from the level of the source.
        const QRegularExpression name(QRegularExpression::anchoredPattern(QStringLiteral("voice_(\\d+)_(Q{48})\\.m4a")));
        const auto match = name.match(note->name);
        QVERIFY2(match.hasMatch(), qPrintable(note->name));
        const qint64 namedMs = match.captured(1).toLongLong();
        QVERIFY(namedMs >= 3200);
        QCOMPARE(note->mime, QStringLiteral("audio/mp4"));
        QCOMPARE(QFileInfo(note->path).dir().dirName(), QStringLiteral("vr_rec"));

        const DiscoveredMedia media = discoverMedia(note->path);
        QVERIFY(media.readable);
        // GStreamer reports files of the MP4 family under this caps name, although the note's own
        // MIME type is audio/mp4.
        QCOMPARE(media.container, QStringLiteral("video/quicktime"));
        // audio/mpeg alone would also fit MP3; mpegversion 4 is what tells AAC apart.
        QVERIFY2(media.audioCaps.startsWith(u"audio/mpeg") && media.audioCaps.contains(u"mpegversion=(int)4"), qPrintable(media.audioCaps));
        QVERIFY2(media.audioCaps.contains(u"profile=(string)lc"), qPrintable(media.audioCaps));
        QCOMPARE(media.sampleRate, 44100);
        QCOMPARE(media.channels, 1);
        // The name carries the clock from the running input to the stop; the file also holds what
        // arrived during the thread hops at either end, which a loaded machine stretches.
        QVERIFY2(std::llabs(media.durationMs - namedMs) <= 300, qPrintable(QStringLiteral("%1 vs %2").arg(media.durationMs).arg(namedMs)));
        // Polled, since a pipeline may still be winding down after dispose() has returned.
        QTRY_COMPARE(media::livePipelines(), 0);
    }

    void unsentVoiceNotesLeaveNoFile_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("cancelled") << true;
        QTest::newRow("too short") << false;
    }

    void unsentVoiceNotesLeaveNoFile()
    {
        QFETCH(bool, cancel);
        TemporaryFolderRoot temp;
        auto recorder = toneRecorder();
        QVERIFY(resultOf(recorder->start()));
        // Proves that a file was there to delete; without this the empty folder at the end would
        // prove nothing.
        QVERIFY(QFile::exists(recorder->path()));
        if (cancel) {
            // One second is past the 700 ms from which a voice note is kept, so it is the cancel
            // and not the length that removes the file.
            QTRY_VERIFY_WITH_TIMEOUT(recorder->elapsedMs() >= 1000, 10000);
            resultOf(recorder->cancel());
        } else {
            // Finished right after the start, far below the minimum length, so no note comes back.
            QVERIFY(!resultOf(recorder->finish()));
        }
        recorder->dispose();
        QCOMPARE(temp.filesIn(QStringLiteral("vr_rec")), QStringList());
        QTRY_COMPARE(media::livePipelines(), 0);
    }

    // Let go of at once: the start still opening the input ends in nothing.
    void aRecorderDroppedWhileStartingLeavesNothing()
    {
        TemporaryFolderRoot temp;
        auto recorder = toneRecorder();
        // Nobody awaits this start, so it is still pending when the recorder is disposed and
        // destroyed below.
        detach(recorder->start());
        recorder->dispose();
        recorder.reset();
        // Wait for the pipelines first: one that is still alive could create its file after the
        // folder was looked at.
        QTRY_COMPARE(media::livePipelines(), 0);
        QCOMPARE(temp.filesIn(QStringLiteral("vr_rec")), QStringList());
    }

    // A description that makes no element stands for an input that cannot be opened.
    void inputsThatDoNotOpen()
    {
        TemporaryFolderRoot temp;
        media::MediaSources broken;
        broken.audioSource = QStringLiteral("no_such_microphone_element");
        notes::VoiceRecorder voice(std::make_unique<media::GstAudioRecorder>(broken), Clock::system());
        // startOrProblem() turns the failure into an error key, where start() would let the
        // exception out.
        QCOMPARE(resultOf(voice.startOrProblem()), QStringLiteral("error_no_microphone"));
        voice.dispose();

        // The audio source is still the broken one, so neither input of the camera can be opened.
        broken.videoSource = QStringLiteral("no_such_camera_element");
        media::GstCameraFacility facility(broken);
        notes::RoundRecorder round(facility, Clock::system());
        // init() completes normally even when the camera fails; the failure shows in error() and
        // ready().
        resultOf(round.init());
        QCOMPARE(round.error(), QStringLiteral("error_no_camera"));
        QVERIFY(!round.ready());

        QTRY_COMPARE(media::livePipelines(), 0);
        QCOMPARE(temp.filesIn(QStringLiteral("vr_rec")), QStringList());
        QCOMPARE(temp.filesIn(QStringLiteral("vr_round")), QStringList());
    }

    void aRoundNoteOfTestSources()
    {
        TemporaryFolderRoot temp;
        media::GstCameraFacility facility(syntheticCamera());
        notes::RoundRecorder recorder(facility, Clock::system());
        QVideoSink preview;
        recorder.setPreviewSink(&preview);
        resultOf(recorder.init());
        QVERIFY(recorder.ready());
        // The configured video source counts as the one camera.
        QCOMPARE(recorder.cameraCount(), 1);
        // Frames arrive some time after init(), and the size means something only once a valid
        // frame is there.
        QTRY_VERIFY(preview.videoFrame().isValid());
        QCOMPARE(preview.videoFrame().size(), QSize(640, 480));
        QCOMPARE(recorder.controller()->previewSize(), QSize(640, 480));

        resultOf(recorder.startRecording());
        QVERIFY(recorder.recording());
        QTRY_VERIFY_WITH_TIMEOUT(recorder.elapsedMs() >= 1500, 15000);
        // finish(true) ends the recording, while the note itself is handed over through result().
        resultOf(recorder.finish(true));
        const std::optional<PickedFile> note = resultOf(recorder.result());
        QVERIFY(note);
        const auto namedMs = notes::roundInfo(note->name);
        // The null check has to stand first, as a name that cannot be read leaves nothing to
        // dereference.
        QVERIFY2(namedMs && *namedMs >= 1500, qPrintable(note->name));
        QCOMPARE(note->mime, QStringLiteral("video/mp4"));
        QCOMPARE(QFileInfo(note->path).dir().dirName(), QStringLiteral("vr_round"));
        // This looks at the folder, not the file: group and others may neither list nor enter it.
        QCOMPARE(QFile::permissions(QFileInfo(note->path).path()) & (QFile::ReadOther | QFile::ReadGroup | QFile::ExeOther | QFile::ExeGroup),
                 QFile::Permissions());

        const DiscoveredMedia media = discoverMedia(note->path);
        QVERIFY(media.readable);
        QCOMPARE(media.container, QStringLiteral("video/quicktime"));
        QVERIFY2(media.videoCaps.startsWith(u"video/x-h264"), qPrintable(media.videoCaps));
        QVERIFY2(media.audioCaps.startsWith(u"audio/mpeg") && media.audioCaps.contains(u"mpegversion=(int)4"), qPrintable(media.audioCaps));
        QVERIFY2(std::llabs(media.durationMs - *namedMs) <= 300, qPrintable(QStringLiteral("%1 vs %2").arg(media.durationMs).arg(*namedMs)));
        // No dispose or leave is called here, so finish() itself has to let go of the camera.
        QTRY_COMPARE(media::livePipelines(), 0);
    }

    void leavingTheRoundRecorderDeletesTheUnfinishedFile()
    {
        TemporaryFolderRoot temp;
        media::GstCameraFacility facility(syntheticCamera());
        notes::RoundRecorder recorder(facility, Clock::system());
        resultOf(recorder.init());
        resultOf(recorder.startRecording());
        // The file exists from the start of the recording, which gives leave() something to
        // delete.
        QCOMPARE(temp.filesIn(QStringLiteral("vr_round")).size(), 1);
        recorder.leave();
        QTRY_COMPARE(media::livePipelines(), 0);
        QCOMPARE(temp.filesIn(QStringLiteral("vr_round")), QStringList());
        // After leave() the result is settled as empty, so a caller who waits for it is not left
        // hanging.
        QVERIFY(!resultOf(recorder.result()));
    }
};

VARNEL_TEST(TestRecordedNotes)
#include "test_recorded_notes.moc"
