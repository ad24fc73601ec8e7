// SPDX-License-Identifier: GPL-3.0-or-later
// A camera track switched to the next camera: synthetic cameras of different widths tell which
// one feeds the track's samples.
#include "media/capture_track.h"
#include "media/gst_runtime.h"
#include "task_result.h"
#include "test_registry.h"

#include <gst/video/video.h>

#include <QTest>

#include <atomic>
#include <memory>

namespace {

// Starting a pipeline on a loaded machine; this bounds a failure, not the speed.
constexpr int frameTimeoutMs = 10000;

QString camera(int width, int height)
{
    return QStringLiteral("videotestsrc is-live=true ! capsfilter caps=\"video/x-raw,width=%1,height=%2,framerate=15/1\"")
        .arg(width)
        .arg(height);
}

// The width of the newest frame the track delivered.
std::shared_ptr<std::atomic<int>> watchWidth(const media::CaptureTrack &track)
{
    auto width = std::make_shared<std::atomic<int>>(0);
    track.samples()->attach([width](GstSample *sample) {
        GstVideoInfo info;
        if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)))
            *width = GST_VIDEO_INFO_WIDTH(&info);
    });
    return width;
}

} // namespace

class TestCameraSwitch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // widths: the camera seen after each of three switches, the first camera being 320 wide.
    void eachSwitchGoesToTheNextCamera_data()
    {
        QTest::addColumn<QStringList>("others");
        QTest::addColumn<QList<int>>("widths");
        QTest::newRow("one camera") << QStringList() << QList<int>{320, 320, 320};
        QTest::newRow("two cameras") << QStringList{camera(160, 90)} << QList<int>{160, 320, 160};
        QTest::newRow("three cameras") << QStringList{camera(160, 90), camera(240, 136)} << QList<int>{160, 240, 320};
    }

    void eachSwitchGoesToTheNextCamera()
    {
        QFETCH(QStringList, others);
        QFETCH(QList<int>, widths);
        media::MediaSources sources = media::MediaSources::synthetic();
        sources.videoSource = camera(320, 180);
        sources.otherVideoSources = others;
        webrtc::CaptureRequest request;
        request.audio = false;
        request.video = true;
        const std::shared_ptr<media::CaptureTrack> track =
            resultOf(media::CaptureTrack::open(webrtc::TrackKind::Video, sources, request));
        const auto width = watchWidth(*track);
        QTRY_COMPARE_WITH_TIMEOUT(width->load(), 320, frameTimeoutMs);
        const int pipelines = media::livePipelines();
        for (const int expected : widths) {
            resultOf(track->switchCamera());
            *width = 0;
            QTRY_COMPARE_WITH_TIMEOUT(width->load(), expected, frameTimeoutMs);
            // The camera switched from is released.
            QTRY_COMPARE(media::livePipelines(), pipelines);
        }
        resultOf(track->stop());
        QVERIFY(track->stopped());
        QTRY_COMPARE(media::livePipelines(), pipelines - 1);
    }

    // A microphone has nothing to switch to, and a stopped camera stays stopped.
    void switchingWithoutARunningCameraDoesNothing()
    {
        media::MediaSources sources = media::MediaSources::synthetic();
        sources.otherVideoSources = QStringList{camera(160, 90)};
        webrtc::CaptureRequest request;
        const std::shared_ptr<media::CaptureTrack> microphone =
            resultOf(media::CaptureTrack::open(webrtc::TrackKind::Audio, sources, request));
        const int pipelines = media::livePipelines();
        resultOf(microphone->switchCamera());
        QCOMPARE(media::livePipelines(), pipelines);

        request.audio = false;
        request.video = true;
        const std::shared_ptr<media::CaptureTrack> stopped =
            resultOf(media::CaptureTrack::open(webrtc::TrackKind::Video, sources, request));
        resultOf(stopped->stop());
        resultOf(stopped->switchCamera());
        QVERIFY(stopped->stopped());
        QTRY_COMPARE(media::livePipelines(), pipelines);
        resultOf(microphone->stop());
    }
};

VARNEL_TEST(TestCameraSwitch)
#include "test_camera_switch.moc"
