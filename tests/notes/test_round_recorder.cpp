// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/detach.h"
#include "core/time.h"
#include "note_fakes.h"
#include "notes/round_recorder.h"
#include "test_registry.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <optional>

using notes::RoundRecorder;

namespace {

// Holds a recorder over fake cameras and a clock that moves only by hand. The member order
// matters: the log is built before the facility that takes it, and the facility and the clock
// before the recorder that uses them, and destruction runs the other way round.
struct Rig
{
    // With the default of -1 the rows expect camera 0 to be opened first.
    explicit Rig(int cameraCount, int facingIndex = -1)
        : log(std::make_shared<FakeCameraLog>()), facility(log, fakeCameras(cameraCount, facingIndex)), recorder(facility, clock)
    {
    }

    TemporaryFolderRoot temp;
    ManualClock clock;
    std::shared_ptr<FakeCameraLog> log;
    FakeCameraFacility facility;
    RoundRecorder recorder;

    // Empty when there is no controller, since dynamic_cast of a null pointer gives null. Read it
    // while recording: finishing or leaving releases the controller, and the path goes with it.
    QString recordingFile() const
    {
        const auto *controller = dynamic_cast<const FakeCameraController *>(recorder.controller());
        return controller ? controller->file() : QString();
    }
};

// The outer optional tells whether the result has arrived, the inner one whether it holds a note.
// The recorder and the target are passed by pointer and must outlive the suspended coroutine.
QCoro::Task<void> resultInto(RoundRecorder *recorder, std::optional<std::optional<PickedFile>> *out)
{
    out->emplace(co_await recorder->result());
}

} // namespace

// Drives the recorder step by step: the log's event list gives the exact order of camera calls,
// gates hold an open or a stop half done, and the clock is moved by hand so that the length limits
// can be hit to the millisecond.
class TestRoundRecorder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void camerasAreChosenAndSwitched_data()
    {
        QTest::addColumn<int>("cameras");
        QTest::addColumn<int>("facing");
        QTest::addColumn<int>("switches");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<int>("index");
        QTest::newRow("one camera: nothing to switch to") << 1 << -1 << 2 << QStringList { "open 0" } << 0;
        // The order is the point: "dispose" comes before the next "open", so two cameras are not
        // held at once. Two switches lead from 0 to 1 and back to 0.
        QTest::newRow("two cameras alternate, the old released first")
            << 2 << -1 << 2 << QStringList { "open 0", "dispose 0", "open 1", "dispose 1", "open 0" } << 0;
        // Starts at index 2, the last of three, so one switch wraps round to 0.
        QTest::newRow("the camera facing the user comes first") << 3 << 2 << 1 << QStringList { "open 2", "dispose 2", "open 0" } << 0;
    }

    void camerasAreChosenAndSwitched()
    {
        QFETCH(int, cameras);
        QFETCH(int, facing);
        QFETCH(int, switches);
        QFETCH(QStringList, events);
        QFETCH(int, index);
        Rig rig(cameras, facing);
        QCoro::waitFor(rig.recorder.init());
        QVERIFY(rig.recorder.ready());
        for (int i = 0; i < switches; ++i)
            QCoro::waitFor(rig.recorder.switchCamera());
        QCOMPARE(rig.log->events, events);
        QCOMPARE(rig.recorder.cameraIndex(), index);
        // However many switches were made, just the current controller may be left.
        QCOMPARE(rig.log->controllersAlive, 1);
    }

    void noSwitchWhileRecording()
    {
        Rig rig(2);
        QCoro::waitFor(rig.recorder.init());
        QCoro::waitFor(rig.recorder.startRecording());
        QCoro::waitFor(rig.recorder.switchCamera());
        // The switch leaves no trace in the log: a "dispose 0" here would have cut off the running
        // recording.
        QCOMPARE(rig.log->events, (QStringList { "open 0", "start 0" }));
    }

    void withoutACameraOnlyCancelWorks()
    {
        Rig rig(0);
        QCoro::waitFor(rig.recorder.init());
        QCOMPARE(rig.recorder.error(), QStringLiteral("error_no_camera"));
        QVERIFY(!rig.recorder.ready());
        // Starting without a camera is quietly ignored, so the caller need not check ready()
        // first.
        QCoro::waitFor(rig.recorder.startRecording());
        QVERIFY(!rig.recorder.recording());
        // finish() also works with nothing recorded: it closes the recorder and settles the result
        // as empty.
        QCoro::waitFor(rig.recorder.finish(false));
        QVERIFY(rig.recorder.closed());
        QVERIFY(!QCoro::waitFor(rig.recorder.result()));
        QVERIFY(rig.log->events.isEmpty());
    }

    void failuresShowTheErrorOrTheSpinner_data()
    {
        // The number of opens that succeed before one fails: 0 fails the first, 1 lets init()
        // through and fails the switch, and -1 is used where no open is to fail.
        QTest::addColumn<int>("opensBeforeFailure");
        QTest::addColumn<bool>("failStart");
        QTest::addColumn<bool>("switchFirst");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("ready");
        QTest::newRow("the camera does not open") << 0 << false << false << QStringLiteral("error_no_camera") << false;
        // The camera stays open when just the recording fails, so the error and the ready state
        // hold together.
        QTest::newRow("the recording does not start") << -1 << true << false << QStringLiteral("error_no_camera") << true;
        // The old camera is already released: no controller, no error, record stays off.
        QTest::newRow("the other camera does not open") << 1 << false << true << QString() << false;
    }

    void failuresShowTheErrorOrTheSpinner()
    {
        QFETCH(int, opensBeforeFailure);
        QFETCH(bool, failStart);
        QFETCH(bool, switchFirst);
        QFETCH(QString, error);
        QFETCH(bool, ready);
        Rig rig(2);
        rig.log->opensBeforeFailure = opensBeforeFailure;
        rig.log->failStart = failStart;
        QCoro::waitFor(rig.recorder.init());
        if (switchFirst)
            QCoro::waitFor(rig.recorder.switchCamera());
        // Called in all rows: where no camera is open it must neither start a recording nor change
        // the error.
        QCoro::waitFor(rig.recorder.startRecording());
        QCOMPARE(rig.recorder.error(), error);
        QCOMPARE(rig.recorder.ready(), ready);
        QVERIFY(!rig.recorder.recording());
    }

    void notesByLength_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<bool>("send");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("name"); // empty: nothing, file deleted
        QTest::addColumn<QString>("mime");
        // The limit lies between this row and the next: 800 ms is the shortest round that is sent.
        QTest::newRow("799 ms is dropped") << 799 << true << QStringLiteral("mp4") << QString() << QString();
        QTest::newRow("800 ms is sent") << 800 << true << QStringLiteral("mp4") << QStringLiteral("round_800.mp4") << QStringLiteral("video/mp4");
        // Far above the limit, so the cancel is the sole reason that nothing is sent.
        QTest::newRow("a cancel sends nothing") << 5000 << false << QStringLiteral("mp4") << QString() << QString();
        // Name and type both follow the camera file, and the extension is lower-cased.
        QTest::newRow("a .MOV camera file") << 1000 << true << QStringLiteral("MOV") << QStringLiteral("round_1000.mov")
                                            << QStringLiteral("video/quicktime");
    }

    void notesByLength()
    {
        QFETCH(int, ms);
        QFETCH(bool, send);
        QFETCH(QString, extension);
        QFETCH(QString, name);
        QFETCH(QString, mime);
        Rig rig(1);
        rig.log->extension = extension;
        QCoro::waitFor(rig.recorder.init());
        QCoro::waitFor(rig.recorder.startRecording());
        QVERIFY(rig.recorder.recording());
        // Has to be read now, because finish() releases the controller that knows the path.
        const QString file = rig.recordingFile();
        rig.clock.advance(ms);
        QCoro::waitFor(rig.recorder.finish(send));
        const std::optional<PickedFile> note = QCoro::waitFor(rig.recorder.result());
        // Checked ahead of the branch, so the camera must be released whether or not a note comes
        // out.
        QCOMPARE(rig.log->controllersAlive, 0);
        if (name.isEmpty()) {
            QVERIFY(!note);
            QVERIFY(!QFile::exists(file));
            return;
        }
        QVERIFY(note);
        QCOMPARE(note->name, name);
        QCOMPARE(note->mime, mime);
        QCOMPARE(note->path, file); // the camera's own file, not a copy
        QCOMPARE(note->size, QFileInfo(file).size());
    }

    void sendThenCancelFinishesOnceWithTheNote()
    {
        Rig rig(1);
        // Keeps the stop pending, so that the second finish() arrives while the first is still
        // under way.
        rig.log->stopGate = makeGate();
        QCoro::waitFor(rig.recorder.init());
        QCoro::waitFor(rig.recorder.startRecording());
        rig.clock.advance(1500);
        std::optional<std::optional<PickedFile>> note;
        detach(resultInto(&rig.recorder, &note));
        detach(rig.recorder.finish(true));
        detach(rig.recorder.finish(false));
        // The checks below spin no event loop, so the whole chain up to the result must be done
        // when this returns.
        rig.log->stopGate->setValue();
        QVERIFY(note);
        QVERIFY(*note);
        QCOMPARE((*note)->name, QStringLiteral("round_1500.mp4"));
        // The late cancel neither stops the camera again nor takes back the note already being
        // sent.
        QCOMPARE(rig.log->events.count(QStringLiteral("stop 0")), 1);
    }

    void theMinuteSendsTheNoteByItself()
    {
        Rig rig(1);
        QCoro::waitFor(rig.recorder.init());
        QCoro::waitFor(rig.recorder.startRecording());
        // One millisecond short of the limit of 60 000.
        rig.clock.advance(59'999);
        std::optional<std::optional<PickedFile>> note;
        detach(resultInto(&rig.recorder, &note));
        // Ticks come from the event loop even though the manual clock stands still, so waiting for
        // one proves that the limit was examined and not reached.
        QSignalSpy ticks(&rig.recorder, &RoundRecorder::elapsedMsChanged);
        QVERIFY(ticks.wait()); // a tick passed, and did not send
        QVERIFY(!note);
        rig.clock.advance(1);
        // No finish() is called; a later tick has to notice the full minute, hence the polling.
        QTRY_VERIFY(note);
        QVERIFY(*note);
        QCOMPARE((*note)->name, QStringLiteral("round_60000.mp4"));
    }

    // The page went while its camera opened: the controller that arrives late is released.
    void aLateControllerIsDisposed()
    {
        Rig rig(1);
        // Holds the open half done, so that leave() comes before there is a controller to release.
        rig.log->openGate = makeGate();
        detach(rig.recorder.init());
        rig.recorder.leave();
        // The result is settled by leave() itself and does not wait for the open to end.
        QVERIFY(!QCoro::waitFor(rig.recorder.result()));
        rig.log->openGate->setValue();
        QCOMPARE(rig.log->events, (QStringList { "open 0", "dispose 0" }));
        QCOMPARE(rig.log->controllersAlive, 0);
        QVERIFY(!rig.recorder.ready());
    }

    void leavingReleasesTheCameraAndTheUnfinishedFile()
    {
        Rig rig(1);
        QCoro::waitFor(rig.recorder.init());
        QCoro::waitFor(rig.recorder.startRecording());
        const QString file = rig.recordingFile();
        QVERIFY(QFile::exists(file));
        // Long enough to be sent, so the file goes because of leave() and not because of its
        // length.
        rig.clock.advance(4000);
        rig.recorder.leave();
        QCOMPARE(rig.log->events.last(), QStringLiteral("dispose 0"));
        QCOMPARE(rig.log->controllersAlive, 0);
        QVERIFY(!QFile::exists(file));
        QVERIFY(!QCoro::waitFor(rig.recorder.result()));
    }
};

VARNEL_TEST(TestRoundRecorder)
#include "test_round_recorder.moc"
