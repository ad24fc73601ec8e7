// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/detach.h"
#include "core/time.h"
#include "note_fakes.h"
#include "notes/voice_recorder.h"
#include "test_registry.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <optional>

using notes::VoiceRecorder;

namespace {

// The fake is moved into the recorder, so the shared log is how the test sees and steers it, even
// after the fake is destroyed. The log and the clock are declared before the recorder because its
// constructor takes both.
struct Rig
{
    Rig() : log(std::make_shared<FakeAudioLog>()), recorder(std::make_unique<FakeAudioRecorder>(log), clock) { }

    TemporaryFolderRoot temp;
    ManualClock clock;
    std::shared_ptr<FakeAudioLog> log;
    VoiceRecorder recorder;
};

// Lets a test look at a finish() that is still waiting: the outer optional stays empty until it
// completes, and the inner one is empty when there is no note.
QCoro::Task<void> finishInto(VoiceRecorder *recorder, std::optional<std::optional<PickedFile>> *out)
{
    out->emplace(co_await recorder->finish());
}

} // namespace

// Tests the recorder's own rules with a fake input and a manual clock: the minimum length, which
// levels count, who deletes the file, and what a stop or a dispose does when it overtakes a start.
class TestVoiceRecorder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void notesByLength_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<QList<double>>("levelsDbfs");
        QTest::addColumn<QString>("name"); // empty: nothing sent, file deleted
        // This row and the next enclose the limit: 700 ms is the shortest voice note that is kept.
        QTest::newRow("699 ms is dropped") << 699 << QList<double> { -25 } << QString();
        QTest::newRow("700 ms is kept") << 700 << QList<double> { -25 } << QStringLiteral("voice_700_") + QString(48, u'Q') + QStringLiteral(".m4a");
        QTest::newRow("no level: an empty wave") << 1250 << QList<double>() << QStringLiteral("voice_1250_.m4a");
        // -50 dBFS is the bottom of the scale and -90 is clamped to it, so both give level 0.
        // Unlike the row above, levels did arrive, so the wave is full.
        QTest::newRow("silence reads A") << 900 << QList<double> { -90, -50 } << QStringLiteral("voice_900_") + QString(48, u'A') + QStringLiteral(".m4a");
    }

    void notesByLength()
    {
        QFETCH(int, ms);
        QFETCH(QList<double>, levelsDbfs);
        QFETCH(QString, name);
        Rig rig;
        QVERIFY(QCoro::waitFor(rig.recorder.start()));
        QVERIFY(rig.log->started);
        // "<temp>/vr_rec/rec_<wall ms>.m4a"
        QCOMPARE(rig.log->path, QDir(rig.temp.path()).filePath(QStringLiteral("vr_rec/rec_%1.m4a").arg(rig.clock.nowMs())));
        // Levels are fed in after the start, through the callback that the log holds.
        for (const double db : levelsDbfs)
            rig.log->onLevel(db);
        rig.clock.advance(ms);
        const std::optional<PickedFile> note = QCoro::waitFor(rig.recorder.finish());
        // Holds for the short note too: the file is finalised first and then deleted for its
        // length.
        QVERIFY(rig.log->finalised);
        // The elapsed time stays readable after the stop and equals the number in the name.
        QCOMPARE(rig.recorder.elapsedMs(), ms);
        if (name.isEmpty()) {
            QVERIFY(!note);
            QVERIFY(!QFile::exists(rig.log->path));
            return;
        }
        QVERIFY(note);
        QCOMPARE(note->name, name);
        QCOMPARE(note->path, rig.log->path);
        QCOMPARE(note->mime, QStringLiteral("audio/mp4"));
        QCOMPARE(note->size, QFileInfo(rig.log->path).size());
    }

    void aVanishedFileGivesNothing()
    {
        Rig rig;
        QVERIFY(QCoro::waitFor(rig.recorder.start()));
        // Well above 700 ms, so the missing file is the sole reason for the empty result.
        rig.clock.advance(2000);
        QVERIFY(QFile::remove(rig.log->path));
        QVERIFY(!QCoro::waitFor(rig.recorder.finish()));
    }

    void noLevelAndNoTimeAfterTheStop()
    {
        Rig rig;
        QVERIFY(QCoro::waitFor(rig.recorder.start()));
        // A copy, so that the test can still call it after the stop, like a measurement that was
        // already on its way.
        const auto lateLevel = rig.log->onLevel;
        QSignalSpy published(&rig.recorder, &VoiceRecorder::levelChanged);
        lateLevel(-10);
        QCOMPARE(published.size(), 1);
        // (-10 + 50) / 50 = 0.8.
        QCOMPARE(rig.recorder.level(), 0.8);
        rig.clock.advance(1000);
        QVERIFY(QCoro::waitFor(rig.recorder.finish()));
        QVERIFY(rig.log->levelsStopped);
        // A level already on its way when the recording stopped is not counted.
        lateLevel(-10);
        // The late level is dropped: the list still has the one from before the stop, and below no
        // further signal is counted.
        QCOMPARE(rig.recorder.levels().size(), 1);
        rig.clock.advance(5000);
        QCOMPARE(rig.recorder.elapsedMs(), 1000);
        QCOMPARE(published.size(), 1);
        rig.recorder.dispose();
        // The displayed level falls back to zero on dispose, not on the stop.
        QCOMPARE(rig.recorder.level(), 0.0);
    }

    void cancelDeletesTheRecording()
    {
        Rig rig;
        QVERIFY(QCoro::waitFor(rig.recorder.start()));
        // Long enough to be kept, so it is the cancel that deletes the file.
        rig.clock.advance(3000);
        QCoro::waitFor(rig.recorder.cancel());
        QCOMPARE(rig.log->stops, 1);
        // A cancel stops the input without finalising the file, unlike finish(), since the file is
        // deleted anyway.
        QVERIFY(!rig.log->finalised);
        QVERIFY(!QFile::exists(rig.log->path));
        QVERIFY(!QCoro::waitFor(rig.recorder.finish())); // stopped once only
        QCOMPARE(rig.log->stops, 1);
    }

    void startProblemsTellTheUser_data()
    {
        QTest::addColumn<bool>("permitted");
        QTest::addColumn<bool>("failStart");
        QTest::addColumn<QString>("problem");
        QTest::newRow("recording") << true << false << QString();
        // A missing input and a failing one give the same key, so the user sees one message for
        // both.
        QTest::newRow("no audio input") << false << false << QStringLiteral("error_no_microphone");
        QTest::newRow("the input fails to start") << true << true << QStringLiteral("error_no_microphone");
    }

    void startProblemsTellTheUser()
    {
        QFETCH(bool, permitted);
        QFETCH(bool, failStart);
        QFETCH(QString, problem);
        Rig rig;
        rig.log->permitted = permitted;
        rig.log->failStart = failStart;
        QCOMPARE(QCoro::waitFor(rig.recorder.startOrProblem()), problem);
        QCOMPARE(rig.log->started, problem.isEmpty());
        // Called in all rows, also the one that records: a recording that is neither finished nor
        // cancelled must lose its file here.
        rig.recorder.dispose();
        QVERIFY(rig.log->destroyed);
        QCOMPARE(rig.temp.filesIn(QStringLiteral("vr_rec")), QStringList());
    }

    void aFailedStartPropagates()
    {
        Rig rig;
        rig.log->failStart = true;
        // start() passes the exception on, while startOrProblem() above turns the same failure
        // into a key.
        QCOMPARE(outcomeOf(rig.recorder.start()), QStringLiteral("MediaError(recording_failed)"));
    }

    // The button let go before the recorder started: the finish waits for the start and
    // stops what it started, so nothing records on without an owner.
    void aReleaseBeforeTheStartStopsTheRecording()
    {
        Rig rig;
        // Holds the start half done until the gate is set.
        rig.log->startGate = makeGate();
        detach(rig.recorder.start());
        std::optional<std::optional<PickedFile>> note;
        detach(finishInto(&rig.recorder, &note));
        // Gives a finish() that does not wait the chance to complete, so the check below would
        // catch it.
        spinEventLoop();
        QVERIFY(!note);
        rig.log->startGate->setValue();
        QVERIFY(note);
        QVERIFY(!*note); // far below 700 ms
        // The input did start in the end, so it has to be stopped once.
        QCOMPARE(rig.log->stops, 1);
        QVERIFY(!QFile::exists(rig.log->path));
    }

    void aDisposeDuringTheStartLeavesNothing()
    {
        Rig rig;
        rig.log->startGate = makeGate();
        // Empty means still starting, while an empty string would mean that the recording runs;
        // the two must not be mixed up.
        std::optional<QString> outcome;
        // Takes pointers as parameters and captures nothing: parameters are copied into the
        // coroutine frame, while captures live in the lambda object and could be gone on
        // resumption.
        auto starting = [](VoiceRecorder *recorder, std::optional<QString> *out) -> QCoro::Task<void> {
            out->emplace(co_await recorder->startOrProblem());
        };
        detach(starting(&rig.recorder, &outcome));
        rig.recorder.dispose();
        // The input is released at once, while the start is still held by the gate.
        QVERIFY(rig.log->destroyed);
        rig.log->startGate->setValue();
        // The overtaken start reports a problem, so its caller does not believe that a recording
        // is running.
        QCOMPARE(outcome, std::optional<QString>(QStringLiteral("error_no_microphone")));
        QCOMPARE(rig.temp.filesIn(QStringLiteral("vr_rec")), QStringList());
        QVERIFY(!QCoro::waitFor(rig.recorder.finish()));
    }
};

VARNEL_TEST(TestVoiceRecorder)
#include "test_voice_recorder.moc"
