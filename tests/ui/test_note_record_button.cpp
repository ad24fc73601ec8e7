// SPDX-License-Identifier: GPL-3.0-or-later
#include "composer_fixture.h"
#include "test_registry.h"

#include "core/completion.h"
#include "i18n.h"
#include "media/audio_recorder.h"
#include "media/media_error.h"
#include "notes/voice_recorder.h"
#include "ui/notes_ui/record_button_state.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace {

// What the scripted microphone was asked, kept after it is gone.
struct MicrophoneLog
{
    // The answer to hasPermission; false plays a machine where recording is not possible.
    bool present = true;
    std::shared_ptr<Completion<void>> startGate; // when set, start waits for it
    // Set as soon as start runs, so a path that is not empty also tells the tests that the
    // recorder was reached.
    QString path;
    int starts = 0;
    int stops = 0;
    bool finalised = false;
};

// Writes a stand-in file where it is told to record; the note's length is the test clock's.
class ScriptedMicrophone final : public media::AudioRecorder
{
public:
    // The log is shared with the test because the recorder belongs to the button's state and may
    // be destroyed before the test reads the log.
    explicit ScriptedMicrophone(std::shared_ptr<MicrophoneLog> log) : _log(std::move(log)) { }

    QCoro::Task<bool> hasPermission() override { co_return _log->present; }
    QCoro::Task<void> start(QString path, LevelHandler onLevel) override
    {
        // The log and the gate are held by the coroutine itself: while it waits, the microphone
        // object may be destroyed, so nothing after the wait goes through a member.
        const std::shared_ptr<MicrophoneLog> log = _log;
        ++log->starts;
        log->path = path;
        const std::shared_ptr<Completion<void>> gate = log->startGate;
        if (gate)
            co_await gate->ready();
        // Opened only after the gate, so a start that was held back writes its file late, possibly
        // after the button was released.
        QFile file(log->path);
        if (!file.open(QIODevice::WriteOnly))
            throw MediaError(u"recording_failed"_s, path);
        file.write("not really sound");
        onLevel(-25);
    }
    void stopLevels() override { }
    // Returns the path and leaves the file alone. When a test finds the file gone, the code that
    // called stop has removed it.
    QCoro::Task<QString> stop(bool finalise) override
    {
        ++_log->stops;
        _log->finalised = finalise;
        const QString written = _log->path;
        co_return written;
    }

private:
    std::shared_ptr<MicrophoneLog> _log;
};

// One action of a scripted gesture. `hold` is not a new press: it lets the hold time pass after a
// press and waits for the microphone to start.
struct Step
{
    enum Kind { press, hold, move, release, wait } kind;
    // Measured from the point of the press, not from the last move; negative dx is left and
    // negative dy is up.
    double dx = 0;
    double dy = 0;
    int ms = 0;
};

} // namespace

// The macro has to stand outside the unnamed namespace even though Step lives inside it.
Q_DECLARE_METATYPE(QList<Step>)

// The composer's record button: a tap switches the mode and hints once per run, a hold records
// a voice note, sliding up locks it and left cancels it, a short note sends nothing, and a
// release before the microphone started leaves no recording behind.
class TestNoteRecordButton : public QObject
{
    Q_OBJECT

    ComposerFixture _f;
    // Renewed for each test, so the counts start from zero.
    std::shared_ptr<MicrophoneLog> _mic;
    Chat _chat;

    // Builds a button that runs on the fixture's timers and clock, so hold times and note lengths
    // pass only when a test advances them. Each recorder from the factory is a new one, but they
    // all write to the same log.
    std::unique_ptr<RecordButtonState> button(ComposerState *composer)
    {
        auto state = std::make_unique<RecordButtonState>();
        state->setTimers(_f.timers);
        state->setClock(_f.fixture.clock);
        state->setHost(&_f.host);
        const std::shared_ptr<MicrophoneLog> mic = _mic;
        state->setRecorderFactory([mic] { return std::make_unique<ScriptedMicrophone>(mic); });
        state->setComposer(composer);
        return state;
    }
    QList<Message> sent() { return _f.messages(_chat.id); }

private Q_SLOTS:
    void init()
    {
        _f.setUp();
        _mic = std::make_shared<MicrophoneLog>();
        _chat = _f.direct();
        // The hint's flag outlives the button objects, so without this reset only the first test
        // to tap would see the hint.
        RecordButtonState::forgetHintShown();
    }
    void cleanup() { _f.tearDown(); }

    void tapsSwitchTheModeAndHintOnce()
    {
        OpenComposer c = _f.open(_chat.id);
        auto record = button(c.composer.get());
        QVERIFY(!record->videoMode());
        record->press();
        record->release();
        QVERIFY(record->videoMode());
        QCOMPARE(_f.host.snacks, QStringList{::tr(u"hold_to_record_video"_s)});
        record->press();
        // One millisecond short of a hold still counts as a tap, so this release switches the mode
        // back.
        _f.timers.advance(RecordButtonState::holdMs - 1);
        record->release();
        QVERIFY(!record->videoMode());
        QCOMPARE(_f.host.snacks.size(), 1);
        // Taps must not open the microphone, not even the nearly held one.
        QCOMPARE(_mic->starts, 0);

        // Once per run, not per chat.
        auto another = button(c.composer.get());
        // A new button object makes its first tap here, yet the number of snacks stays at one.
        another->press();
        another->release();
        QCOMPARE(_f.host.snacks.size(), 1);
    }

    void holdingInVideoModeAsksForTheRoundRecorder()
    {
        OpenComposer c = _f.open(_chat.id);
        auto record = button(c.composer.get());
        // A quick tap switches to video mode, which the hold further down needs.
        record->press();
        record->release();
        QSignalSpy asked(record.get(), &RecordButtonState::roundRequested);
        record->press();
        _f.timers.advance(RecordButtonState::holdMs);
        // Asked for when the hold time is reached, before the release. The voice microphone is
        // left alone in this mode.
        QCOMPARE(asked.size(), 1);
        record->release();
        QVERIFY(!record->recording());
        QCOMPARE(_mic->starts, 0);
    }

    void theGestureDecidesTheNote_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<QString>("outcome"); // "sent", "nothing", "recording"
        const Step press{Step::press}, hold{Step::hold}, release{Step::release};
        auto move = [](double dx, double dy) { return Step{Step::move, dx, dy}; };
        auto wait = [](int ms) { return Step{Step::wait, 0, 0, ms}; };
        // The shortest note that is sent lasts 700 ms; the next row, one millisecond less, is
        // dropped.
        QTest::newRow("held 700 ms") << QList<Step>{press, hold, wait(700), release} << u"sent"_s;
        QTest::newRow("held 699 ms") << QList<Step>{press, hold, wait(699), release} << u"nothing"_s;
        // The lock needs more than 70 upwards: 71 locks and the release is ignored, while 70 in
        // the next row leaves an ordinary hold that sends.
        QTest::newRow("up 71 locks") << QList<Step>{press, hold, wait(900), move(0, -71), release} << u"recording"_s;
        QTest::newRow("up 70 does not") << QList<Step>{press, hold, wait(900), move(0, -70), release} << u"sent"_s;
        // Cancelling needs more than 120 to the left, so 121 drops the note and 120 still sends
        // it.
        QTest::newRow("left 121 cancels") << QList<Step>{press, hold, wait(900), move(-121, 0), release} << u"nothing"_s;
        QTest::newRow("left 120 sends") << QList<Step>{press, hold, wait(900), move(-120, 0), release} << u"sent"_s;
        // Only the position at release decides: passing the cancel limit at 150 does no harm once
        // the finger is back at 20.
        QTest::newRow("back from the left sends")
            << QList<Step>{press, hold, wait(900), move(-150, 0), move(-20, 0), release} << u"sent"_s;
        // After the lock at 80 up, a slide of 200 to the left no longer cancels.
        QTest::newRow("locked, then left: still locked")
            << QList<Step>{press, hold, wait(900), move(0, -80), move(-200, -80), release} << u"recording"_s;
    }
    void theGestureDecidesTheNote()
    {
        QFETCH(QList<Step>, steps);
        QFETCH(QString, outcome);
        OpenComposer c = _f.open(_chat.id);
        auto record = button(c.composer.get());
        QString path;
        for (const Step &step : steps) {
            switch (step.kind) {
            case Step::press:
                record->press();
                break;
            case Step::hold:
                _f.timers.advance(RecordButtonState::holdMs);
                // The button counts as recording as soon as the hold is reached, while the
                // microphone may still be starting; the wait on the next line covers that.
                QVERIFY(record->recording());
                QTRY_VERIFY(!_mic->path.isEmpty());
                // Kept for the end of the test, which checks whether the file is still there.
                path = _mic->path;
                break;
            case Step::wait:
                _f.timers.advance(step.ms);
                break;
            case Step::move:
                record->move(step.dx, step.dy);
                break;
            case Step::release:
                record->release();
                break;
            }
        }
        if (outcome == u"recording"_s) {
            QVERIFY(record->recording());
            QVERIFY(record->locked());
            // A locked recording ignores the button; the bar's send ends it.
            record->press();
            _f.timers.advance(RecordButtonState::holdMs);
            record->release();
            QVERIFY(record->recording());
            QCoro::waitFor(record->sendVoiceNote());
            // From here on a locked recording must satisfy the same checks as one sent by release.
            outcome = u"sent"_s;
        }
        QVERIFY(!record->recording());
        // Sent or dropped, the microphone must be stopped exactly once.
        QTRY_COMPARE(_mic->stops, 1);
        const QList<Message> messages = sent();
        if (outcome == u"sent"_s) {
            QTRY_COMPARE(sent().size(), 1);
            const Attachment note = sent().first().attachments.value(0);
            QVERIFY2(note.name.startsWith(u"voice_"_s) && note.name.endsWith(u".m4a"_s), qPrintable(note.name));
            QCOMPARE(note.mime, u"audio/mp4"_s);
            // The note is the whole message; its text is absent, not empty.
            QVERIFY(!sent().first().text);
            QCOMPARE(_f.sounds.played, QStringList{u"sent"_s});
            // The recording stays where the recorder wrote it.
            QVERIFY(QFileInfo::exists(path));
        } else {
            QVERIFY(messages.isEmpty());
            // The scripted microphone did write this file, so a dropped note has to delete it.
            QVERIFY(!QFileInfo::exists(path));
            // Dropping a note, whether too short or cancelled, is not reported as an error.
            QVERIFY(_f.host.snacks.isEmpty());
        }
    }

    void aNoteAnswersTheReply()
    {
        QCoro::waitFor(_f.asBoris->sendText(_chat.id, u"say it"_s, std::nullopt));
        OpenComposer c = _f.open(_chat.id);
        _f.settle();
        // Despite its name, sent() lists all messages of the chat, so the last one is the question
        // that just came in.
        const QString question = sent().last().id;
        c->startReply(question);
        auto record = button(c.composer.get());
        QSignalSpy jumped(c.composer.get(), &ComposerState::jumpToNewest);
        record->press();
        _f.timers.advance(RecordButtonState::holdMs);
        QTRY_VERIFY(!_mic->path.isEmpty());
        // Longer than the 700 ms a note needs to be sent.
        _f.timers.advance(1000);
        record->release();
        // The question and the voice note.
        QTRY_COMPARE(sent().size(), 2);
        QCOMPARE(sent().last().replyToId, std::optional(question));
        // The reply is used up by the note, so the next message will not answer the same question.
        QVERIFY(!c->replying());
        QCOMPARE(jumped.size(), 1);
    }

    void noMicrophoneSaysSo()
    {
        _mic->present = false;
        OpenComposer c = _f.open(_chat.id);
        auto record = button(c.composer.get());
        record->press();
        _f.timers.advance(RecordButtonState::holdMs);
        // The hold begins as usual and ends by itself once the permission is refused.
        QTRY_VERIFY(!record->recording());
        QCOMPARE(_f.host.snacks, QStringList{::tr(u"error_no_microphone"_s)});
        // The finger is still down when the error appears; letting go must not send anything.
        record->release();
        QVERIFY(sent().isEmpty());
    }

    void aReleaseBeforeASlowStartLeavesNoRecording_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("released") << u"release"_s;
        QTest::newRow("chat left") << u"leave"_s;
    }
    void aReleaseBeforeASlowStartLeavesNoRecording()
    {
        QFETCH(QString, ending);
        // With no value set yet, start stops at the gate and writes no file until the test opens
        // it.
        _mic->startGate = std::make_shared<Completion<void>>();
        OpenComposer c = _f.open(_chat.id);
        auto record = button(c.composer.get());
        record->press();
        _f.timers.advance(RecordButtonState::holdMs);
        QVERIFY(record->recording());
        // The microphone has been asked to start but has not come up, which is the moment this
        // test is about.
        QCOMPARE(_mic->starts, 1);
        if (ending == u"release"_s) {
            record->release();
            QVERIFY(!record->recording());
        } else {
            // Destroys the button while its start is still pending, as when the chat is left. The
            // clean-up below must work without it.
            record.reset();
        }
        // The microphone comes up only now: it is stopped at once and its file goes.
        _f.timers.advance(2000);
        // The clock has moved on by 2000 ms, more than the 700 a note needs, so it is not a short
        // length that keeps the note from being sent.
        _mic->startGate->setValue();
        QTRY_COMPARE(_mic->stops, 1);
        QVERIFY(!_mic->path.isEmpty());
        // The file is written only after the gate opens, so it did exist for a moment and was
        // removed after the stop.
        QVERIFY(!QFileInfo::exists(_mic->path));
        QVERIFY(sent().isEmpty());
    }
};

VARNEL_TEST(TestNoteRecordButton)
#include "test_note_record_button.moc"
