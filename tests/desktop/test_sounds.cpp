// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/desktop/desktop_assets.h"
#include "desktop_fakes.h"
#include "ui/desktop/sounds.h"
#include "test_registry.h"

#include "core/time.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Plays sounds through fake players on a hand-driven clock and checks which of them are really
// heard. The rig gives one Sounds object the clock and the players, and the fakes write what was
// created, loaded and played to a shared log that the tests compare. Tests also use that log to
// hold back or break the loading of a file. Time moves only when a test advances it, so the
// throttle can be checked to the millisecond.
struct SoundRig
{
    ManualClock clock;
    std::shared_ptr<FakeSoundPlayers> players = std::make_shared<FakeSoundPlayers>();
    SoundLog &log = *players->log;
    Sounds sounds{players, clock};

    // Takes a clock reading, not a delay: at 300, asking for 800 advances the clock by 500. The
    // times within one test must therefore not go backwards.
    void playAt(int64_t ms, AppSound sound)
    {
        clock.advance(ms - clock.monotonicMs());
        QCoro::waitFor(sounds.play(sound));
    }
};

QString resource(const QString &key)
{
    return desktop_assets::path(key);
}

} // namespace

class TestSounds : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void throttle_data()
    {
        QTest::addColumn<QList<int>>("times");
        QTest::addColumn<int>("played");
        QTest::newRow("0 and 300 ms") << QList<int>{0, 300} << 1;
        // The play at 800 is measured from the one at 0, not from the one held back at 300, so it
        // is heard.
        QTest::newRow("0, 300 and 800 ms") << QList<int>{0, 300, 800} << 2;
        QTest::newRow("699 ms is still held back") << QList<int>{0, 699} << 1;
        QTest::newRow("700 ms plays again") << QList<int>{0, 700} << 2;
        // 0 plays, 500 is held back, 900 plays as it is 900 ms after the last accepted play, and
        // 1400 is only 500 ms after that. Counting from refused plays would keep a steady burst
        // silent after its first sound.
        QTest::newRow("a burst counts from the accepted play") << QList<int>{0, 500, 900, 1400} << 2;
    }
    void throttle()
    {
        QFETCH(QList<int>, times);
        QFETCH(int, played);
        SoundRig rig;
        for (const int ms : times)
            rig.playAt(ms, AppSound::incoming);
        QCOMPARE(rig.log.played.count(u"vr_incoming_chime"_s), played);
    }

    void throttleIsPerSound()
    {
        SoundRig rig;
        rig.playAt(0, AppSound::sent);
        rig.playAt(100, AppSound::notify);
        rig.playAt(200, AppSound::incoming);
        // Only 300 ms after the first sent sound, so it is dropped, while the other two sounds
        // passed 100 ms apart.
        rig.playAt(300, AppSound::sent);
        QCOMPARE(rig.log.played, (QStringList{u"vr_sent_chime"_s, u"vr_notify_chime"_s, u"vr_incoming_chime"_s}));
    }

    void switches_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("sendSound");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QString>("sound");
        QTest::addColumn<QStringList>("played");
        QTest::newRow("sent") << true << true << u"chime"_s << u"sent"_s << QStringList{u"vr_sent_chime"_s};
        // The send switch concerns this sound alone; the incoming row below plays with the same
        // switch off.
        QTest::newRow("sent without the send sound") << true << false << u"chime"_s << u"sent"_s << QStringList{};
        QTest::newRow("sent with sounds off") << false << true << u"chime"_s << u"sent"_s << QStringList{};
        QTest::newRow("incoming without the send sound")
            << true << false << u"chime"_s << u"incoming"_s << QStringList{u"vr_incoming_chime"_s};
        QTest::newRow("incoming with sounds off") << false << true << u"chime"_s << u"incoming"_s << QStringList{};
        QTest::newRow("tone bell") << true << true << u"bell"_s << u"notify"_s << QStringList{u"vr_notify_bell"_s};
        QTest::newRow("tone none") << true << true << u"none"_s << u"notify"_s << QStringList{};
        QTest::newRow("tone with sounds off") << false << true << u"pop"_s << u"notify"_s << QStringList{};
        // A name that matches no sound is ignored without an error.
        QTest::newRow("unknown sound name") << true << true << u"chime"_s << u"ring"_s << QStringList{};
    }
    void switches()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, sendSound);
        QFETCH(QString, tone);
        QFETCH(QString, sound);
        QFETCH(QStringList, played);
        SoundRig rig;
        rig.sounds.enabled = enabled;
        rig.sounds.sendSound = sendSound;
        rig.sounds.setNotifyTone(tone);
        QCoro::waitFor(rig.sounds.play(sound));
        QCOMPARE(rig.log.played, played);
    }

    void everyToneLoadsItsOwnFile()
    {
        SoundRig rig;
        int64_t at = 0;
        for (const QString &tone : notifyTones()) {
            rig.sounds.setNotifyTone(tone);
            QCOMPARE(rig.sounds.notifyTone(), tone);
            // Steps of 1000 ms keep the throttle out of the way. The last tone is "none", which
            // adds nothing to the log, hence five plays.
            rig.playAt(at += 1000, AppSound::notify);
        }
        QCOMPARE(rig.log.played, (QStringList{u"vr_notify_chime"_s, u"vr_notify_drop"_s, u"vr_notify_bell"_s,
                                              u"vr_notify_pop"_s, u"vr_notify_note"_s}));
        QVERIFY(rig.log.loaded.contains(resource(u"sounds/notify_note.wav"_s)));
        // Each change disposed of the previous tone's player; "none" has none.
        QCOMPARE(rig.log.alive, 2);

        rig.sounds.setNotifyTone(u"bell"_s);
        // An unknown tone is refused and the previous one stays.
        rig.sounds.setNotifyTone(u"gong"_s);
        QCOMPARE(rig.sounds.notifyTone(), u"bell"_s);
    }

    void toneChangeWhileLoadingLeavesNoPlayerBehind()
    {
        SoundRig rig;
        rig.log.held << resource(u"sounds/notify_chime.wav"_s);
        // The task starts at once and stops at the held file. It is kept unawaited so that the
        // tone can change in the middle of the load.
        QCoro::Task<void> play = rig.sounds.play(AppSound::notify);
        QTRY_COMPARE(rig.log.created.size(), 3);
        rig.sounds.setNotifyTone(u"bell"_s);
        rig.log.release->setValue();
        QCoro::waitFor(std::move(play));
        QCOMPARE(rig.log.created, (QStringList{u"vr_sent_chime"_s, u"vr_incoming_chime"_s, u"vr_notify_chime"_s,
                                               u"vr_notify_bell"_s}));
        // The waiting play goes on with the new tone. The chime's player, made for the old one, is
        // disposed of, which leaves three alive out of four created.
        QCOMPARE(rig.log.played, QStringList{u"vr_notify_bell"_s});
        QCOMPARE(rig.log.alive, 3);
    }

    void playDuringTheFirstLoadIsSilent()
    {
        SoundRig rig;
        rig.log.held << resource(u"sounds/sent.wav"_s);
        rig.sounds.warmUp();
        // Returns although the load is still held. A play that waited here would never end, since
        // the release comes only afterwards.
        rig.playAt(0, AppSound::sent);
        QVERIFY(rig.log.played.isEmpty());
        rig.log.release->setValue();
        QTRY_COMPARE(rig.log.loaded.size(), 3);
        rig.playAt(1000, AppSound::sent);
        QCOMPARE(rig.log.played, QStringList{u"vr_sent_chime"_s});
        // The later play uses the player from the first load instead of making another.
        QCOMPARE(rig.log.created.count(u"vr_sent_chime"_s), 1);
    }

    void brokenSoundIsLoggedOnceAndStaysSilent()
    {
        SoundRig rig;
        const QString broken = resource(u"sounds/incoming.wav"_s);
        rig.log.failing << broken;
        QTest::ignoreMessage(QtDebugMsg,
                             qPrintable(u"sounds: preload incoming: FileSystemException: cannot decode "_s + broken));
        rig.playAt(0, AppSound::incoming);
        rig.playAt(1000, AppSound::incoming);
        rig.playAt(2000, AppSound::sent);
        // The second attempt does not try to load the file again, and the failure does not keep
        // the sent sound from playing.
        QCOMPARE(rig.log.created.count(u"vr_incoming_chime"_s), 1);
        QCOMPARE(rig.log.played, QStringList{u"vr_sent_chime"_s});
    }

    void previewIgnoresSwitchesAndThrottle()
    {
        SoundRig rig;
        rig.sounds.enabled = false;
        QCoro::waitFor(rig.sounds.preview(u"pop"_s));
        // The clock has not moved since the first preview, so the throttle would have stopped this
        // one.
        QCoro::waitFor(rig.sounds.preview(u"pop"_s));
        QCOMPARE(rig.log.played, (QStringList{u"vr_notify_pop"_s, u"vr_notify_pop"_s}));
        QCOMPARE(rig.sounds.enabled, false);
        // A preview also selects the tone, and it stays selected afterwards.
        QCOMPARE(rig.sounds.notifyTone(), u"pop"_s);

        QCoro::waitFor(rig.sounds.preview(u"none"_s));
        QCOMPARE(rig.sounds.notifyTone(), u"none"_s);
        QCOMPARE(rig.log.played.size(), 2);
    }

    void arrivalWhileActive()
    {
        SoundRig rig;
        QCoro::waitFor(rig.sounds.playArrival(u"c1"_s, u"c1"_s));
        rig.clock.advance(1000);
        QCoro::waitFor(rig.sounds.playArrival(u"c2"_s, u"c1"_s));
        rig.clock.advance(1000);
        // The first argument is the message's chat, the second the open one. Equal ids give the
        // incoming sound; another open chat, or none, gives the notify tone. The clock moves in
        // between because two notify tones follow each other.
        QCoro::waitFor(rig.sounds.playArrival(u"c2"_s, QString()));
        QCOMPARE(rig.log.played, (QStringList{u"vr_incoming_chime"_s, u"vr_notify_chime"_s, u"vr_notify_chime"_s}));
    }
};

VARNEL_TEST(TestSounds)
#include "test_sounds.moc"
