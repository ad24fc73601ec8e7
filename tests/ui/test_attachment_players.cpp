// SPDX-License-Identifier: GPL-3.0-or-later
#include "manual_view_timers.h"
#include "media_samples.h"
#include "recording_ui_host.h"
#include "test_registry.h"

#include "i18n.h"
#include "ui/bridge/ui_services.h"
#include "ui/media_play/audio_attachment_state.h"
#include "ui/media_play/media_focus.h"
#include "ui/media_play/video_player_state.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

constexpr int playTimeoutMs = 20000;

QVariantMap attachmentAt(const QString &path, qint64 size, const QString &mime)
{
    return {{u"id"_s, QFileInfo(path).fileName()}, {u"name"_s, QFileInfo(path).fileName()},
            {u"mime"_s, mime}, {u"size"_s, size}, {u"localPath"_s, path}};
}

// The video page over a file, with the hide timer on the test's time; playing unless it fails.
void openPage(VideoPlayerState &page, ManualViewTimers &timers, const QString &path)
{
    page.setTimers(timers);
    page.setPath(path);
    page.open();
}

} // namespace

// The audio player of a bubble and the video page over real files: the first tap loads and
// plays, the text turns from size to times, the end goes back to zero, one medium plays at a
// time, the page's controls hide only while playing, and broken files say so.
class TestAttachmentPlayers : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    QString _sound, _video, _broken;
    RecordingUiHost _host;

private Q_SLOTS:
    void initTestCase()
    {
        _sound = media_samples::sound(_dir.path());
        _video = media_samples::video(_dir.path());
        _broken = media_samples::broken(_dir.path(), u"broken.ogg"_s);
        QVERIFY(QFileInfo(_sound).size() > 0 && QFileInfo(_video).size() > 0);
    }
    void init()
    {
        _host = RecordingUiHost();
        ui_services::install(nullptr, &_host);
    }
    void cleanup()
    {
        RecordingUiHost::uninstall();
    }

    void audioPlaysFromTheFirstTapToTheEnd()
    {
        AudioAttachmentState audio;
        audio.setAttachment(attachmentAt(_sound, 2048, u"audio/ogg"_s));
        // Before the first tap: no player, the size, a slider that cannot move.
        QVERIFY(!audio.loaded());
        QCOMPARE(audio.metaText(), formatBytes(2048));
        QVERIFY(!audio.sliderEnabled());
        audio.dragTo(0.5);
        QVERIFY(!audio.dragging());

        audio.toggle();
        QVERIFY(audio.loading());
        audio.toggle(); // ignored while loading
        QTRY_VERIFY_WITH_TIMEOUT(audio.playing(), playTimeoutMs);
        QVERIFY(!audio.loading());
        QVERIFY(audio.loaded());
        QVERIFY(audio.sliderEnabled());
        QVERIFY(MediaFocus::shared().holds(&audio));
        QVERIFY(audio.metaText().endsWith(u" / 0:02"_s) || audio.metaText().endsWith(u" / 0:01"_s));

        QSignalSpy positions(&audio, &AudioAttachmentState::positionChanged);
        QTRY_VERIFY_WITH_TIMEOUT(!audio.playing(), playTimeoutMs);
        QVERIFY(!positions.isEmpty());
        // The end: back to zero, play shows, the focus stays with it.
        QCOMPARE(audio.position(), qint64(0));
        QCOMPARE(audio.sliderValue(), 0.0);
        QVERIFY(audio.metaText().startsWith(u"0:00 / "_s));
        QVERIFY(MediaFocus::shared().holds(&audio));
        QVERIFY(_host.snacks.isEmpty());
    }

    void aDragSeeksWhereItEnds()
    {
        AudioAttachmentState audio;
        audio.setAttachment(attachmentAt(_sound, 2048, u"audio/ogg"_s));
        audio.toggle();
        QTRY_VERIFY_WITH_TIMEOUT(audio.playing(), playTimeoutMs);
        audio.toggle();
        QTRY_VERIFY(!audio.playing());
        audio.dragTo(0.75);
        QVERIFY(audio.dragging());
        QCOMPARE(audio.sliderValue(), 0.75);
        audio.endDrag();
        QVERIFY(!audio.dragging());
        QTRY_VERIFY(audio.position() >= 1400);
    }

    void startingAnotherMediumPausesThePlayingOne()
    {
        AudioAttachmentState first, second;
        first.setAttachment(attachmentAt(_sound, 2048, u"audio/ogg"_s));
        second.setAttachment(attachmentAt(_sound, 2048, u"audio/ogg"_s));
        first.toggle();
        QTRY_VERIFY_WITH_TIMEOUT(first.playing(), playTimeoutMs);
        second.toggle();
        QTRY_VERIFY_WITH_TIMEOUT(second.playing(), playTimeoutMs);
        QTRY_VERIFY(!first.playing());
        QVERIFY(MediaFocus::shared().holds(&second));

        // The video page takes the focus as it opens.
        ManualViewTimers timers;
        VideoPlayerState page;
        openPage(page, timers, _video);
        QTRY_VERIFY_WITH_TIMEOUT(page.playing(), playTimeoutMs);
        QTRY_VERIFY(!second.playing());
        QVERIFY(MediaFocus::shared().holds(&page));
        page.close();
        QVERIFY(!MediaFocus::shared().owner());
    }

    void audioThatCannotPlaySaysSoAndTriesAgain_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("not media") << u"broken"_s;
        QTest::newRow("file gone, no chat files to fetch it") << u"missing"_s;
    }
    void audioThatCannotPlaySaysSoAndTriesAgain()
    {
        QFETCH(QString, path);
        const QString file = path == u"broken"_s ? _broken : QDir(_dir.path()).filePath(u"gone.ogg"_s);
        AudioAttachmentState audio;
        audio.setAttachment(attachmentAt(file, 700, u"audio/ogg"_s));
        QSignalSpy failed(&audio, &AudioAttachmentState::failed);
        audio.toggle();
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, playTimeoutMs);
        QCOMPARE(_host.snacks, QStringList{::tr(u"error_media_play"_s)});
        QVERIFY(!audio.loading());
        QVERIFY(!audio.loaded());
        QCOMPARE(audio.metaText(), formatBytes(700));
        audio.toggle();
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 2, playTimeoutMs);
    }

    void videoControlsHideOnlyWhilePlaying()
    {
        ManualViewTimers timers;
        VideoPlayerState page;
        openPage(page, timers, _video);
        QVERIFY(page.controlsShown());
        QTRY_VERIFY_WITH_TIMEOUT(page.playing(), playTimeoutMs);
        QVERIFY(page.initialised());

        timers.advance(2999);
        QVERIFY(page.controlsShown());
        timers.advance(1);
        QVERIFY(!page.controlsShown());

        // A tap on hidden controls only shows them; the next one pauses.
        page.tap();
        QVERIFY(page.controlsShown());
        QVERIFY(page.playing());
        page.tap();
        QTRY_VERIFY(!page.playing());
        timers.advance(10000);
        QVERIFY(page.controlsShown());

        // A move while playing restarts the countdown.
        page.toggle();
        QTRY_VERIFY(page.playing());
        timers.advance(2000);
        page.showControls();
        timers.advance(2000);
        QVERIFY(page.controlsShown());
        timers.advance(1000);
        QVERIFY(!page.controlsShown());
        page.close();
    }

    void videoSeeksVolumeAndRestartsAtTheEnd()
    {
        ManualViewTimers timers;
        VideoPlayerState page;
        openPage(page, timers, _video);
        QTRY_VERIFY_WITH_TIMEOUT(page.playing(), playTimeoutMs);
        page.toggle();
        QTRY_VERIFY(!page.playing());

        // Back 5 s within the first 5 s is the start.
        page.seekBy(-5);
        QTRY_COMPARE(page.position(), qint64(0));
        QCOMPARE(page.positionText(), u"0:00"_s);
        QCOMPARE(page.durationText(), u"0:02"_s);

        // While dragging, the position shown is where the slider points.
        page.dragTo(0.5);
        QCOMPARE(page.positionText(), u"0:01"_s);
        page.endDrag();
        QTRY_VERIFY(page.position() >= 900);

        // The volume is all or nothing.
        QCOMPARE(page.volume(), 1.0);
        page.toggleVolume();
        QCOMPARE(page.volume(), 0.0);
        page.toggleVolume();
        QCOMPARE(page.volume(), 1.0);

        // Forward past the end stops at the end; play then starts from the beginning.
        page.seekBy(5);
        page.toggle();
        QTRY_VERIFY_WITH_TIMEOUT(!page.playing() && page.position() >= 1900, playTimeoutMs);
        page.toggle();
        QTRY_VERIFY(page.playing());
        QTRY_VERIFY(page.position() < 1500);
        page.close();
        QVERIFY(!page.playing());
    }

    void aVideoThatCannotOpenShowsTheErrorWithControlsOff()
    {
        ManualViewTimers timers;
        VideoPlayerState page;
        openPage(page, timers, _broken);
        QTRY_VERIFY_WITH_TIMEOUT(page.error(), playTimeoutMs);
        QVERIFY(!page.initialised());
        QVERIFY(!page.sliderEnabled());
        page.toggle();
        QVERIFY(!page.playing());
        QVERIFY(!MediaFocus::shared().holds(&page));
    }
};

VARNEL_TEST(TestAttachmentPlayers)
#include "test_attachment_players.moc"
