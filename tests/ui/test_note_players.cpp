// SPDX-License-Identifier: GPL-3.0-or-later
#include "bubble_view_fixture.h"
#include "media_samples.h"
#include "test_note_samples.h"
#include "recording_ui_host.h"
#include "test_registry.h"

#include "i18n.h"
#include "ui/bridge/ui_services.h"
#include "ui/media_play/media_focus.h"
#include "ui/media_play/media_player.h"
#include "ui/notes_ui/note_kinds.h"
#include "ui/notes_ui/round_video_note_state.h"
#include "ui/notes_ui/round_video_picture.h"
#include "ui/notes_ui/voice_attachment_state.h"
#include "ui/notes_ui/voice_waveform.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>

using namespace Qt::StringLiterals;

namespace {

// Tests voice notes and round video notes, from the bubble that picks a player by file name down
// to the geometry of the waveform and the picture. A state object is given its attachment as a
// map, gets a player from the default or a test factory, and is driven by taps and seeks while the
// test waits for loading and playback to catch up. Where exact counts or positions matter, a
// staged player replaces the real one: it is ready at once and stands where it is put. The sample
// files are made once and shared by the tests, while the recording host is renewed before each.
constexpr int playTimeoutMs = 20000;
// The name carries the note's data: 3000 is the duration in milliseconds and the 48 letters are
// the wave, one level per letter.
const QString threeSecondVoice = u"voice_3000_"_s + QString(48, u'Q') + u".m4a"_s;

// The sender differs from the "me" that the bubble tests pass as meId, so the note belongs to
// someone else.
Message noteMessage(const QList<Attachment> &attachments)
{
    Message message;
    message.id = u"m1"_s;
    message.chatId = u"c1"_s;
    message.senderId = u"peer"_s;
    message.kind = u"file"_s;
    message.createdAt = QDateTime::currentDateTimeUtc();
    message.attachments = attachments;
    return message;
}

// The size is read from the file at the path, but the name is free, so a sample can be shown under
// a name other than its own.
Attachment attachmentOf(const QString &path, const QString &name, const QString &mime)
{
    return Attachment{.id = name, .name = name, .mime = mime, .size = QFileInfo(path).size(), .localPath = path};
}

// The map form that the state objects take. The size is whatever the caller claims, so a limit can
// be tested without a file that large, and the MIME type is a neutral one that gives no hint of a
// note.
QVariantMap noteAt(const QString &path, qint64 size)
{
    return {{u"id"_s, QFileInfo(path).fileName()}, {u"name"_s, QFileInfo(path).fileName()},
            {u"mime"_s, u"application/octet-stream"_s}, {u"size"_s, size}, {u"localPath"_s, path}};
}

// Reports whatever position it is given and plays as told, so a stall can be staged.
class StagedPlayer final : public MediaPlayer
{
public:
    // Ready before load() returns, whatever the path, so tests with this player can check the
    // state right after a tap without waiting.
    void load(const QString &) override
    {
        _status = Status::ready;
        Q_EMIT statusChanged();
    }
    void play() override
    {
        ++plays;
        _playing = true;
        Q_EMIT playingChanged();
    }
    void pause() override
    {
        _playing = false;
        Q_EMIT playingChanged();
    }
    // Moves to the new position at once and logs it, so a seek shows both in `seeks` and in the
    // next position().
    void seek(qint64 milliseconds) override { seeks.append(_position = milliseconds); }
    void setVolume(double) override { }
    void setVideoSink(QVideoSink *) override { }
    Status status() const override { return _status; }
    bool isPlaying() const override { return _playing; }
    qint64 position() const override { return _position; }
    // The end of the staged note; a position of 2000 therefore counts as finished in the watchdog
    // rows.
    qint64 duration() const override { return 2000; }
    double volume() const override { return 1; }
    QSize videoSize() const override { return {}; }
    QString error() const override { return {}; }

    // Sets the position without logging a seek, which keeps the test's own moves apart from those
    // of the watchdog.
    void standAt(qint64 position) { _position = position; }

    int plays = 0;
    // Targets in the order they were asked for; the watchdog test empties the list before its
    // first tick.
    QList<qint64> seeks;

private:
    Status _status = Status::empty;
    bool _playing = false;
    qint64 _position = 0;
};

} // namespace

// The voice and round note players over real files through the program's player: what the
// names give before playing, one load however often it is tapped, play to the end and again,
// the single focus, the round note's preload limit and stall watchdog, and broken files.
class TestNotePlayers : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    // Paths of the two whole samples inside _dir, filled by initTestCase and only read or copied
    // afterwards.
    QString _voice, _round;
    RecordingUiHost _host;

private Q_SLOTS:
    // Runs once before all tests. Checking the sizes here makes a failure to write the samples
    // show up as such and not as a playback timeout later.
    void initTestCase()
    {
        _voice = note_samples::voice(_dir.path(), threeSecondVoice);
        _round = note_samples::round(_dir.path(), u"round_2000.mp4"_s);
        QVERIFY(QFileInfo(_voice).size() > 0);
        QVERIFY(QFileInfo(_round).size() > 0);
    }
    void init()
    {
        // A fresh value drops the snacks recorded by the test before, while the object keeps its
        // address.
        _host = RecordingUiHost();
        ui_services::install(nullptr, &_host);
    }
    void cleanup() { RecordingUiHost::uninstall(); }

    void bubblesChooseThePlayerByNameAlone_data()
    {
        // An empty kind means an ordinary attachment. The wave part of a voice name may be empty,
        // but the extension must match in case and be one that the kind accepts: webm is fine for
        // a round note, mkv is not.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::newRow("voice") << threeSecondVoice << u"voice"_s;
        QTest::newRow("voice without wave") << u"voice_850_.ogg"_s << u"voice"_s;
        QTest::newRow("round") << u"round_1500.mp4"_s << u"round"_s;
        QTest::newRow("round webm") << u"round_1500.webm"_s << u"round"_s;
        QTest::newRow("upper-case extension") << u"voice_12_AB.M4A"_s << QString();
        QTest::newRow("round mkv") << u"round_1500.mkv"_s << QString();
        QTest::newRow("plain audio") << u"song.m4a"_s << QString();
    }
    void bubblesChooseThePlayerByNameAlone()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QCOMPARE(NoteKinds::kindOf(name), kind);
    }

    void bubblesGiveNotesTheirPlayers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");
        // The object name of the item that has to become visible in the bubble.
        QTest::addColumn<QString>("shown");
        // The MIME type is not asked: the name alone decides.
        QTest::newRow("voice note") << threeSecondVoice << u"application/octet-stream"_s << u"voiceWave"_s;
        QTest::newRow("round note") << u"round_2000.mp4"_s << u"audio/mp4"_s << u"roundPicture"_s;
        // Only the upper-case extension keeps this from being a voice note, so it gets the
        // ordinary audio button.
        QTest::newRow("not quite a voice note") << u"voice_3000_AB.M4A"_s << u"audio/mp4"_s << u"audioButton"_s;
    }
    void bubblesGiveNotesTheirPlayers()
    {
        QFETCH(QString, name);
        QFETCH(QString, mime);
        QFETCH(QString, shown);
        BubbleViewFixture bench;
        // Picks the sample by the name's beginning, so the row that is not quite a voice note also
        // has a real sound file behind it.
        const QString path = name.startsWith(u"round"_s) ? _round : _voice;
        bench.show(noteMessage({attachmentOf(path, name, mime)}), {{u"meId"_s, u"me"_s}});
        QTRY_VERIFY(BubbleViewFixture::shown(bench.find(shown)));
        // QML errors such as a failed binding arrive as warnings and would otherwise go unnoticed
        // while the item is still shown.
        QVERIFY2(bench.warnings.isEmpty(), qPrintable(bench.warnings.join(u'\n')));
    }

    void aTapOnTheWaveformSeeksThereAndPlays()
    {
        BubbleViewFixture bench;
        bench.show(noteMessage({attachmentOf(_voice, threeSecondVoice, u"audio/mp4"_s)}), {{u"meId"_s, u"me"_s}});
        QQuickItem *wave = bench.find(u"voiceWave"_s);
        QTRY_VERIFY(BubbleViewFixture::shown(wave));
        // The click below relies on this width: x = 95 is exactly the middle.
        QCOMPARE(wave->width(), 190.0);
        QVERIFY(QTest::qWaitForWindowExposed(&bench.window()));
        // The cast gives null if the property is missing or of another type, hence the check on
        // the next line.
        auto *voice = bench.find(u"voiceNote"_s)->property("voiceState").value<VoiceAttachmentState *>();
        QVERIFY(voice);
        QCOMPARE(bench.find(u"voiceTime"_s)->property("text").toString(), u"0:03"_s);
        // Mouse events take window coordinates, so the point inside the waveform is mapped to the
        // scene first.
        QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, wave->mapToScene(QPointF(95, 13)).toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(voice->playing(), playTimeoutMs);
        // Half of the name's 3000 ms is 1500. The position is a lower bound because playback moves
        // on between the click and this check.
        QVERIFY(voice->position() >= 1500);
        QTRY_COMPARE(bench.find(u"voiceIcon"_s)->property("name").toString(), u"pause"_s);
    }

    void voiceShowsWhatItsNameCarries_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<QList<double>>("levels");
        QTest::addColumn<QString>("time");
        // Each letter is a level from 0 to 1 in steps of 1/31: A gives 0 and B gives 1/31. The 12
        // ms are less than a second and show as 0:00.
        QTest::newRow("wave") << u"voice_12_AB.m4a"_s << qint64(12) << QList<double>{0, 1.0 / 31} << u"0:00"_s;
        // Without wave letters there are 48 equal bars at 0.15. 61000 ms are 61 seconds, shown as
        // 1:01.
        QTest::newRow("no wave: flat bars") << u"voice_61000_.m4a"_s << qint64(61000)
                                            << QList<double>(48, 0.15) << u"1:01"_s;
        QTest::newRow("zero duration") << u"voice_0_.wav"_s << qint64(0) << QList<double>(48, 0.15) << u"0:00"_s;
    }
    void voiceShowsWhatItsNameCarries()
    {
        QFETCH(QString, name);
        QFETCH(qint64, duration);
        QFETCH(QList<double>, levels);
        QFETCH(QString, time);
        VoiceAttachmentState voice;
        // Only a name is given, with no path, so nothing checked below can come from opening a
        // file.
        voice.setAttachment({{u"name"_s, name}});
        QCOMPARE(voice.duration(), duration);
        QCOMPARE(voice.levels(), levels);
        QCOMPARE(voice.timeText(), time);
        QCOMPARE(voice.progress(), 0.0);
    }

    void voicePlaysToTheEndAndAgain()
    {
        VoiceAttachmentState voice;
        // Counts the players made; it must stay at 1 through the taps during loading, the end of
        // the note and the second run.
        int made = 0;
        voice.setPlayerFactory([&made] {
            ++made;
            return MediaPlayer::create();
        });
        voice.setAttachment(noteAt(_voice, QFileInfo(_voice).size()));
        voice.toggle();
        // Loading a real file is asynchronous, so right after the tap the note is still opening;
        // the next two calls depend on that.
        QVERIFY(voice.loading());
        // A second tap and a waveform tap while it opens wait for the same load.
        voice.toggle();
        // Asked for before there is anything to seek in, so the state has to keep the request
        // until the load is done.
        voice.seekTo(0.5);
        QTRY_VERIFY_WITH_TIMEOUT(voice.playing(), playTimeoutMs);
        QCOMPARE(made, 1);
        QVERIFY(MediaFocus::shared().holds(&voice));
        // Half of 3000 ms, the place asked for during loading.
        QTRY_VERIFY_WITH_TIMEOUT(voice.position() >= 1500, playTimeoutMs);
        QVERIFY(voice.progress() >= 0.5);

        QTRY_VERIFY_WITH_TIMEOUT(!voice.playing(), playTimeoutMs);
        // The end: back to zero and to the name's duration, never the player's.
        QCOMPARE(voice.position(), qint64(0));
        // The 3000 ms in the name give 0:03.
        QCOMPARE(voice.timeText(), u"0:03"_s);
        QCOMPARE(voice.progress(), 0.0);

        voice.toggle();
        QTRY_VERIFY_WITH_TIMEOUT(voice.playing(), playTimeoutMs);
        // Playing again after the end uses the same player instead of loading the file a second
        // time.
        QCOMPARE(made, 1);
    }

    void aWaveformTapWhilePausedSeeksAndPlays()
    {
        VoiceAttachmentState voice;
        voice.setAttachment(noteAt(_voice, QFileInfo(_voice).size()));
        voice.toggle();
        QTRY_VERIFY_WITH_TIMEOUT(voice.playing(), playTimeoutMs);
        voice.toggle();
        // The pause has to take effect first; otherwise the checks below could pass on playback
        // that never stopped.
        QTRY_VERIFY(!voice.playing());
        // 95 of the 190 wide waveform: half of the name's 3000 ms.
        voice.seekTo(95.0 / 190.0);
        QTRY_VERIFY_WITH_TIMEOUT(voice.playing(), playTimeoutMs);
        // 0.5 of 3000 ms is 1500, and playback may already have gone further.
        QVERIFY(voice.position() >= 1500);
    }

    void voiceAndRoundNotesTakeTheFocusFromEachOther()
    {
        VoiceAttachmentState voice;
        voice.setAttachment(noteAt(_voice, QFileInfo(_voice).size()));
        RoundVideoNoteState round;
        round.setAttachment(noteAt(_round, QFileInfo(_round).size()));
        // Stands in for the QML engine's call after the properties are set. The sample is small,
        // so this starts loading the round note without a tap.
        round.componentComplete();

        voice.toggle();
        QTRY_VERIFY_WITH_TIMEOUT(voice.playing(), playTimeoutMs);
        // The round note becomes ready while the voice note plays: opening it must not depend on
        // having the focus.
        QTRY_VERIFY_WITH_TIMEOUT(round.ready(), playTimeoutMs);
        round.toggle();
        QTRY_VERIFY_WITH_TIMEOUT(round.playing(), playTimeoutMs);
        // Nobody pauses the voice note here; it stops because the round note took the shared
        // focus.
        QTRY_VERIFY(!voice.playing());
        QVERIFY(MediaFocus::shared().holds(&round));

        // The same in the other direction, now with both players already loaded.
        voice.toggle();
        QTRY_VERIFY_WITH_TIMEOUT(voice.playing(), playTimeoutMs);
        QTRY_VERIFY(!round.playing());
        QVERIFY(MediaFocus::shared().holds(&voice));
    }

    void roundNotesBelowTwelveMebibytesOpenUntapped_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("preloaded");
        // 12 MiB is 12 * 1024 * 1024 = 12582912 bytes. The limit itself is excluded: 12582911
        // still preloads, 12582912 waits for a tap.
        QTest::newRow("one byte less") << qint64(12582911) << true;
        QTest::newRow("exactly 12 MiB") << qint64(12582912) << false;
    }
    void roundNotesBelowTwelveMebibytesOpenUntapped()
    {
        QFETCH(qint64, size);
        QFETCH(bool, preloaded);
        RoundVideoNoteState round;
        int made = 0;
        round.setPlayerFactory([&made] {
            ++made;
            return std::make_unique<StagedPlayer>();
        });
        // The size is only claimed in the map, and that is what the preload decision goes by.
        round.setAttachment(noteAt(_round, size));
        round.componentComplete();
        // Checked without waiting, since the staged player is created and ready inside
        // componentComplete when the note preloads.
        QCOMPARE(made, preloaded ? 1 : 0);
        QCOMPARE(round.ready(), preloaded);
        QVERIFY(!round.playing());
        // The first tap opens a note that waited, and leaves it playing.
        round.toggle();
        // One player in both rows: the tap reuses the preloaded one or makes the first.
        QCOMPARE(made, 1);
        QVERIFY(round.playing());
    }

    void aPreloadedRoundNoteShowsItsFirstFrameAndRestartsAtTheEnd()
    {
        QVideoSink sink;
        RoundVideoNoteState round;
        // Set before the load so that the first frame has somewhere to go.
        round.setVideoSink(&sink);
        round.setAttachment(noteAt(_round, QFileInfo(_round).size()));
        // The 2000 ms in the name are shown as 0:02 before the file is opened.
        QCOMPARE(round.timeText(), u"0:02"_s);
        round.componentComplete();
        QTRY_VERIFY_WITH_TIMEOUT(round.ready(), playTimeoutMs);
        // The frame must arrive though nothing has been played, which is what gives an untouched
        // round note its picture.
        QTRY_VERIFY_WITH_TIMEOUT(sink.videoFrame().isValid(), playTimeoutMs);
        QVERIFY(!round.playing());

        round.toggle();
        QTRY_VERIFY_WITH_TIMEOUT(round.playing(), playTimeoutMs);
        QVERIFY(round.watchdogRunning());
        // Waits for the note to run out by itself, about two seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!round.playing(), playTimeoutMs);
        round.toggle();
        QTRY_VERIFY_WITH_TIMEOUT(round.playing(), playTimeoutMs);
        // A position between the start and 0.9 shows that the second run began from the front and
        // did not stay at the end.
        QTRY_VERIFY_WITH_TIMEOUT(round.progress() > 0 && round.progress() < 0.9, playTimeoutMs);
    }

    void theWatchdogNudgesPlaybackThatStopsMoving_data()
    {
        // Each entry is where the player stands when the watchdog looks, and `seeks` lists the
        // moves the watchdog must make in return.
        QTest::addColumn<QList<qint64>>("positions"); // one per tick
        QTest::addColumn<QList<qint64>>("seeks");
        // Playing starts the watchdog at 500.
        QTest::newRow("stuck for two looks: one ms on") << QList<qint64>{500, 500} << QList<qint64>{501};
        // The look at 500 counts as one standstill, the move to 800 clears it, and the second 800
        // is again only the first. Two in a row are needed, so nothing is sought.
        QTest::newRow("stuck for one look") << QList<qint64>{500, 800, 800} << QList<qint64>{};
        QTest::newRow("moving") << QList<qint64>{600, 700, 800, 900} << QList<qint64>{};
        // 2000 is the staged player's duration. Standing still there is the end of the note, not a
        // stall.
        QTest::newRow("at the end") << QList<qint64>{2000, 2000, 2000} << QList<qint64>{};
        // Two looks at 500 give a seek to 501. The three looks at 501 then give exactly one more,
        // to 502, so a nudge starts the count anew.
        QTest::newRow("stuck again after a nudge")
            << QList<qint64>{500, 500, 501, 501, 501} << QList<qint64>{501, 502};
    }
    void theWatchdogNudgesPlaybackThatStopsMoving()
    {
        QFETCH(QList<qint64>, positions);
        QFETCH(QList<qint64>, seeks);
        // Only watches the player; the state object owns it. It stays null until the factory has
        // been called.
        StagedPlayer *player = nullptr;
        RoundVideoNoteState round;
        round.setPlayerFactory([&player] {
            auto made = std::make_unique<StagedPlayer>();
            player = made.get();
            return made;
        });
        round.setAttachment(noteAt(_round, QFileInfo(_round).size()));
        // The staged player loads at once, so a single tap opens the note and has it playing by
        // the next line.
        round.toggle();
        QVERIFY(player && round.playing());
        player->standAt(500);
        round.toggle();
        round.toggle(); // paused and played again: the watchdog starts from 500
        // Drops seeks made by the taps above, so that only those of the watchdog are compared.
        player->seeks.clear();
        for (qint64 position : positions) {
            player->standAt(position);
            // The tick is called directly, so the rows do not depend on a running timer.
            round.watchdogTick();
        }
        QCOMPARE(player->seeks, seeks);
        // A nudge moves the position but must not pause the note.
        QVERIFY(round.playing());
        // Paused: the next look stops the watchdog.
        round.toggle();
        // Pausing alone need not stop the watchdog; it notices on its next look, which is made
        // here by hand.
        round.watchdogTick();
        QVERIFY(!round.watchdogRunning());
    }

    void brokenNotesDoNotPlayAndTryAgain_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("damage");
        // Two kinds times three kinds of damage give six rows, named like "voice truncated".
        for (const char *kind : {"voice", "round"})
            for (const char *damage : {"truncated", "random", "missing"})
                QTest::addRow("%s %s", kind, damage) << QString::fromLatin1(kind) << QString::fromLatin1(damage);
    }
    void brokenNotesDoNotPlayAndTryAgain()
    {
        QFETCH(QString, kind);
        QFETCH(QString, damage);
        const bool voiceNote = kind == u"voice"_s;
        QTemporaryDir dir;
        const QString name = voiceNote ? u"voice_3000_.m4a"_s : u"round_2000.mp4"_s;
        const QString path = dir.filePath(name);
        // "missing" matches neither branch, so no file is written at the path.
        if (damage == u"truncated"_s)
            note_samples::truncated(voiceNote ? _voice : _round, path);
        else if (damage == u"random"_s)
            media_samples::broken(dir.path(), name);
        // The claimed 1000 bytes are far below the preload limit, so the round note tries to open
        // the broken file without a tap.
        const QVariantMap attachment = noteAt(path, 1000);

        if (voiceNote) {
            VoiceAttachmentState voice;
            voice.setAttachment(attachment);
            voice.toggle();
            // Silently back to the play button.
            QTRY_VERIFY_WITH_TIMEOUT(!voice.loading(), playTimeoutMs);
            QVERIFY(!voice.playing());
            // The failed player is dropped, so the next tap makes a new one and reads the file
            // again.
            QVERIFY(!voice.hasPlayer());
            // A broken voice note is not reported to the user through a snack.
            QVERIFY(_host.snacks.isEmpty());
            // The file arrives whole: the next tap plays it.
            QFile::remove(path);
            // QFile::copy does not overwrite, so the damaged file is removed first. In the
            // "missing" row that removal does nothing.
            QVERIFY(QFile::copy(_voice, path));
            voice.toggle();
            QTRY_VERIFY_WITH_TIMEOUT(voice.playing(), playTimeoutMs);
        } else {
            RoundVideoNoteState round;
            round.setAttachment(attachment);
            round.componentComplete();
            // Unlike the voice note, the round note keeps a failed state, reached here without a
            // tap.
            QTRY_VERIFY_WITH_TIMEOUT(round.failed(), playTimeoutMs);
            QVERIFY(!round.loading());
            QVERIFY(!round.ready());
            QFile::remove(path);
            QVERIFY(QFile::copy(_round, path));
            round.toggle();
            // The tap clears the failure at once, before the new load has finished.
            QVERIFY(!round.failed());
            QTRY_VERIFY_WITH_TIMEOUT(round.playing(), playTimeoutMs);
        }
    }

    void waveformBarsKeepTheirLeastSize_data()
    {
        QTest::addColumn<QList<double>>("levels");
        QTest::addColumn<double>("progress");
        QTest::addColumn<QList<double>>("lengths");
        QTest::addColumn<QList<bool>>("played");
        // Level 0 would give a bar of no length; the least length of 2.5 keeps silence visible.
        QTest::newRow("silence, nothing played") << QList<double>{0, 0} << 0.0 << QList<double>{2.5, 2.5}
                                                 << QList<bool>{false, false};
        // Lengths are the level times the height of 26: 1 gives 26 and 0.5 gives 13. With two
        // bars, progress 0.25 reaches the middle of the first, which already counts as played.
        QTest::newRow("full, half played") << QList<double>{1, 0.5} << 0.25 << QList<double>{26, 13}
                                           << QList<bool>{true, false};
        // 0.15 * 26 = 3.9, above the least length and therefore kept as it is.
        QTest::newRow("all played") << QList<double>{0.15, 0.15} << 1.0 << QList<double>{3.9, 3.9}
                                    << QList<bool>{true, true};
    }
    void waveformBarsKeepTheirLeastSize()
    {
        QFETCH(QList<double>, levels);
        QFETCH(double, progress);
        QFETCH(QList<double>, lengths);
        QFETCH(QList<bool>, played);
        const auto bars = VoiceWaveform::layout(levels, progress, QSizeF(190, 26));
        QCOMPARE(bars.size(), levels.size());
        for (qsizetype i = 0; i < bars.size(); ++i) {
            QCOMPARE(bars[i].line.length(), lengths[i]);
            // Bars grow evenly up and down from the middle of the 26 high area.
            QCOMPARE(bars[i].line.center().y(), 13.0);
            // Each bar stands in the centre of its share of the width: two bars in 190 have 95
            // each and stand at 47.5 and 142.5.
            QCOMPARE(bars[i].line.x1(), 190.0 / levels.size() * (double(i) + 0.5));
            QCOMPARE(bars[i].played, played[i]);
        }
        // The stroke takes 0.6 of a bar's share, here 2.375.
        QCOMPARE(VoiceWaveform::strokeWidth(48, 190), 0.6 * 190 / 48);
        // 400 bars would give 0.6 * 190 / 400 = 0.285, so the lower bound of 1.5 applies.
        QCOMPARE(VoiceWaveform::strokeWidth(400, 190), 1.5);
    }

    void roundPicturesKeepTheirAspect_data()
    {
        QTest::addColumn<QSizeF>("picture");
        QTest::addColumn<QRectF>("source");
        // The source is the largest centred square: 640 by 480 loses (640 - 480) / 2 = 80 on the
        // left and on the right, so the picture is cropped and not squeezed.
        QTest::newRow("landscape camera") << QSizeF(640, 480) << QRectF(80, 0, 480, 480);
        QTest::newRow("portrait") << QSizeF(480, 640) << QRectF(0, 80, 480, 480);
        QTest::newRow("square") << QSizeF(200, 200) << QRectF(0, 0, 200, 200);
    }
    void roundPicturesKeepTheirAspect()
    {
        QFETCH(QSizeF, picture);
        QFETCH(QRectF, source);
        QCOMPARE(RoundVideoPicture::coveringSource(picture), source);
    }
};

VARNEL_TEST(TestNotePlayers)
#include "test_note_players.moc"
