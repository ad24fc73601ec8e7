// SPDX-License-Identifier: GPL-3.0-or-later
#include "media_samples.h"
#include "test_registry.h"

#include "ui/media_play/duration_text.h"
#include "ui/media_play/media_player.h"
#include "ui/media_play/slider_position.h"
#include "ui/media_play/video_posters.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Runs generated sample files through MediaPlayer and VideoPosters, and checks the arithmetic
// behind the duration text and the slider. initTestCase prepares the samples in one temporary
// directory, and later cases open them there by name, so it has to succeed first. Loading, seeking
// and playing finish later than the calls that start them, so cases wait with the QTRY macros for
// a status, position or signal, using this longer limit for the slow steps. The text and slider
// cases need no player.
constexpr int playTimeoutMs = 20000;

// The files' length as the encoder wrote them, give or take a frame.
bool aboutTwoSeconds(qint64 ms)
{
    // Allows 100 ms either way around 2000.
    return ms >= 1900 && ms <= 2100;
}

} // namespace

// The program's player on real short files: it loads, tells the length, plays to the end,
// seeks, and fails clearly on a file that is not media. Also the players' texts.
class TestMediaPlayer : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        // A missing file has size 0 as well, so this catches both a sample that was not written
        // and an empty one.
        QVERIFY(QFileInfo(media_samples::sound(_dir.path())).size() > 0);
        QVERIFY(QFileInfo(media_samples::video(_dir.path())).size() > 0);
    }

    void durationText_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << u"0:00"_s;
        QTest::newRow("below zero counts as zero") << qint64(-5000) << u"0:00"_s;
        QTest::newRow("part of a second is dropped") << qint64(999) << u"0:00"_s;
        QTest::newRow("seconds are padded") << qint64(7000) << u"0:07"_s;
        // 754 seconds are 12 minutes and 34 seconds.
        QTest::newRow("minutes are not") << qint64(754000) << u"12:34"_s;
        QTest::newRow("a second below an hour") << qint64(3599000) << u"59:59"_s;
        QTest::newRow("one hour") << qint64(3600000) << u"1:00:00"_s;
        QTest::newRow("hours, padded minutes and seconds") << qint64(3723000) << u"1:02:03"_s;
        // 36061 seconds are 10 hours, 1 minute and 1 second; the hours take as many digits as they
        // need.
        QTest::newRow("many hours") << qint64(36000000 + 61000) << u"10:01:01"_s;
    }
    void durationText()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(formatDuration(ms), text);
    }

    void sliderFollowsPositionOrDrag_data()
    {
        QTest::addColumn<double>("drag");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<double>("value");
        // A duration of 0 must give 0.0 instead of being divided by.
        QTest::newRow("unknown duration") << -1.0 << qint64(500) << qint64(0) << 0.0;
        QTest::newRow("halfway") << -1.0 << qint64(1000) << qint64(2000) << 0.5;
        QTest::newRow("past the end is the end") << -1.0 << qint64(2500) << qint64(2000) << 1.0;
        QTest::newRow("a drag wins over the position") << 0.25 << qint64(1000) << qint64(2000) << 0.25;
    }
    void sliderFollowsPositionOrDrag()
    {
        QFETCH(double, drag);
        QFETCH(qint64, position);
        QFETCH(qint64, duration);
        QFETCH(double, value);
        // A negative drag in the table stands for no drag, since the column holds plain doubles.
        QCOMPARE(sliderPosition(drag < 0 ? std::nullopt : std::optional<double>(drag), position, duration), value);
        // A release seeks to the rounded milliseconds it points at.
        QCOMPARE(seekTarget(0.3333, 2000), qint64(667));
        // 0.3333 of 2000 is 666.6 and rounds to 667 above; 2.0 lies past the end and is held at
        // the duration.
        QCOMPARE(seekTarget(2.0, 2000), qint64(2000));
    }

    void playsRealFilesToTheEnd_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("picture");
        QTest::newRow("opus sound") << u"tone.ogg"_s << false;
        QTest::newRow("vp8 picture with sound") << u"clip.webm"_s << true;
    }
    void playsRealFilesToTheEnd()
    {
        QFETCH(QString, file);
        QFETCH(bool, picture);
        std::unique_ptr<MediaPlayer> player = MediaPlayer::create();
        QSignalSpy finished(player.get(), &MediaPlayer::finished);
        player->load(QDir(_dir.path()).filePath(file));
        // Holds directly after load(), before the event loop has run: the outcome is not known
        // when load() returns.
        QCOMPARE(player->status(), MediaPlayer::Status::loading);
        QTRY_COMPARE_WITH_TIMEOUT(player->status(), MediaPlayer::Status::ready, playTimeoutMs);
        // Waits once more, as the length may become known a little after the status turns ready.
        QTRY_VERIFY(aboutTwoSeconds(player->duration()));
        // A file with sound alone has no valid video size.
        QCOMPARE(player->videoSize().isValid(), picture);
        if (picture)
            QCOMPARE(player->videoSize(), QSize(320, 240));

        // Seeking while paused moves the position without playing.
        player->pause();
        player->seek(1500);
        // A seek may land slightly before its target, so 100 ms are allowed.
        QTRY_VERIFY(player->position() >= 1400);
        QVERIFY(!player->isPlaying());

        player->play();
        QTRY_VERIFY(player->isPlaying());
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), playTimeoutMs);
        QVERIFY(!player->isPlaying());
        QVERIFY(player->position() >= 1900);

        // Played again after the end, it starts from the beginning.
        player->play();
        QTRY_VERIFY(player->isPlaying());
        // Some time has passed since play(), so the position is near the start, not exactly 0.
        QVERIFY(player->position() < 1000);
        player->pause();
    }

    void filesThatAreNoMediaFailClearly_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("bytes that are no media") << media_samples::broken(_dir.path(), u"broken.ogg"_s);
        // Building the path creates nothing, so the player meets a name with no file behind it.
        QTest::newRow("no such file") << QDir(_dir.path()).filePath(u"missing.webm"_s);
        QTest::newRow("no path") << QString();
    }
    void filesThatAreNoMediaFailClearly()
    {
        QFETCH(QString, path);
        std::unique_ptr<MediaPlayer> player = MediaPlayer::create();
        player->load(path);
        // Unusable bytes, a missing file and an empty path all have to end in the same failed
        // status, not stay in loading.
        QTRY_COMPARE_WITH_TIMEOUT(player->status(), MediaPlayer::Status::failed, playTimeoutMs);
        QVERIFY(!player->error().isEmpty());
        // Asking a failed player to play does nothing.
        player->play();
        QVERIFY(!player->isPlaying());
        QCOMPARE(player->duration(), qint64(0));
    }

    void videoPostersGiveFirstFrameSizeAndLength()
    {
        VideoPosters &posters = VideoPosters::shared();
        const QString clip = QDir(_dir.path()).filePath(u"clip.webm"_s);
        const QString broken = media_samples::broken(_dir.path(), u"broken.webm"_s);
        // Attached before the requests so that no answer is missed.
        QSignalSpy ready(&posters, &VideoPosters::ready);
        posters.request(clip);
        posters.request(broken);
        posters.request(clip); // asked once
        QCOMPARE(posters.poster(clip).status, VideoPosters::Poster::Status::loading);
        // Three requests give two signals: the repeated clip is not answered twice, and the broken
        // file is announced through ready as well.
        QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 2, playTimeoutMs);
        // Answers come in the order of the requests, the clip before the broken file.
        QCOMPARE(ready.at(0).at(0).toString(), clip);

        const VideoPosters::Poster poster = posters.poster(clip);
        QCOMPARE(poster.status, VideoPosters::Poster::Status::ready);
        QCOMPARE(poster.videoSize, QSize(320, 240));
        QCOMPARE(poster.frame.size(), QSize(320, 240));
        QVERIFY(aboutTwoSeconds(poster.duration));
        QCOMPARE(posters.poster(broken).status, VideoPosters::Poster::Status::failed);
        // A failed poster carries a null frame, so its status has to be looked at before the
        // picture is used.
        QVERIFY(posters.poster(broken).frame.isNull());
    }
};

VARNEL_TEST(TestMediaPlayer)
#include "test_media_player.moc"
